#include "can/drivers/serial_port_errors.hpp"

#include <fmt/format.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace halvex::can {
namespace {

constexpr std::uint32_t BITS_PER_KILOBIT = 1000;

struct OpenReason {
    std::string reason;
    std::string advice;  // empty, or a sentence that starts with a blank
};

// A permission error means either that the user may not use the device or
// that another program holds it; on POSIX the file's access rights tell which.
OpenReason permission_reason(const std::string& channel) {
#ifdef _WIN32
    (void)channel;
    return {"the port is busy or access is denied", " Close any other program that uses it."};
#else
    const std::string path = channel.starts_with('/') ? channel : "/dev/" + channel;
    if (::access(path.c_str(), R_OK | W_OK) == 0) {
        return {"the port is busy", " Close any other program that uses it."};
    }
    return {"permission denied", " On Linux the user must be a member of the 'dialout' group."};
#endif
}

OpenReason open_reason(const std::string& channel, QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return {"no such port", ""};
        case QSerialPort::PermissionError:
            return permission_reason(channel);
        case QSerialPort::OpenError:
            return {"the port is already open", ""};
        case QSerialPort::UnsupportedOperationError:
            return {"not a serial port", ""};
        default:
            return {"the port could not be opened", ""};
    }
}

// A pulled adapter shows as a resource, read or write error depending on the
// system and the driver; the system's own words ("Inappropriate ioctl for
// device") follow in brackets but do not say what happened.
std::string link_reason(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
        case QSerialPort::TimeoutError:
            return "the adapter was disconnected or stopped answering";
        case QSerialPort::NotOpenError:
            return "the port is not open";
        default:
            return "error";
    }
}

}  // namespace

std::string open_failure_text(const std::string& channel, const QSerialPort& port) {
    const OpenReason why = open_reason(channel, port.error());
    return fmt::format("Could not open serial port '{}': {} ({}).{}", channel, why.reason,
                       port.errorString().toStdString(), why.advice);
}

std::string busy_port_text(const std::string& channel) {
    return fmt::format(
        "Could not open serial port '{}': the port is busy (another program holds it). Close any "
        "other program that uses it.",
        channel);
}

std::string refused_open_text(const std::string& channel, std::uint32_t bitrate) {
    return fmt::format("SLCAN adapter on '{}' refused to open the CAN channel at {} kbit/s.", channel,
                       bitrate / BITS_PER_KILOBIT);
}

std::string link_failure_text(const std::string& channel, QSerialPort::SerialPortError error,
                              const QString& system_reason) {
    return fmt::format("Serial port '{}' failed: {} ({}).", channel, link_reason(error), system_reason.toStdString());
}

}  // namespace halvex::can
