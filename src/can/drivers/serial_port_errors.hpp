// Error texts for the serial line to an adapter: they name the channel and the
// system's reason, and say what a user can do about the usual causes.
#pragma once

#include <cstdint>
#include <string>

#include <QSerialPort>

namespace halvex::can {

// Why the port named channel could not be opened, from the port's own error.
std::string open_failure_text(const std::string& channel, const QSerialPort& port);

// Another process holds the port's lock (it reaches the device by another path).
std::string busy_port_text(const std::string& channel);

// The adapter answered the bit rate or the open command with BEL.
std::string refused_open_text(const std::string& channel, std::uint32_t bitrate);

// Why a connected port stopped working.
std::string link_failure_text(const std::string& channel, QSerialPort::SerialPortError error,
                              const QString& system_reason);

}  // namespace halvex::can
