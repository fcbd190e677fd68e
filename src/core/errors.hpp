// Error kinds shared by every layer. Callers only ever need what(); the types
// exist so that one place (the window's background-error hook) can tell a lost
// connection (CAN layer, serial port, operating system) from everything else.
#pragma once

#include <stdexcept>
#include <string>

namespace halvex {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An unknown enumeration value or name, missing adapter settings, a PGN out of
// range, nothing to encode or decode.
class InvalidValueError : public Error {
public:
    using Error::Error;
};

// A payload too short for a field.
class OutOfRangeError : public Error {
public:
    using Error::Error;
};

// A settings entry of the wrong shape.
class LookupError : public Error {
public:
    using Error::Error;
};

// Sending without a node.
class NotInitialisedError : public Error {
public:
    using Error::Error;
};

class TimeoutError : public Error {
public:
    using Error::Error;
};

// Failures that mean the link to the bus is broken or unusable. Only these
// make the window drop its connection when they end a background thread.
class LinkError : public Error {
public:
    using Error::Error;
};

class CanError : public LinkError {
public:
    using LinkError::LinkError;
};

class SerialPortError : public LinkError {
public:
    using LinkError::LinkError;
};

// A failed system call; code is the system's error number (errno on POSIX,
// GetLastError() on Windows) or 0 when unknown.
class OsError : public LinkError {
public:
    OsError(const std::string& message, int code = 0) : LinkError(message), _code(code) {}
    [[nodiscard]] int code() const noexcept { return _code; }

private:
    int _code;
};

}  // namespace halvex
