#include "can/drivers/serial_ports.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <QSerialPortInfo>

namespace halvex::can {

namespace {

std::string first_line_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// udev's model name as Qt shows it: the product string trimmed, each run of
// blanks made one, then each character outside udev's safe set made a blank
// (udev writes "_" for both; Qt shows each "_" as a blank).
std::string as_udev_model(const std::string& product) {
    std::string model;
    bool blank_pending = false;
    for (const char c : product) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            blank_pending = !model.empty();
            continue;
        }
        if (blank_pending) {
            model += ' ';
            blank_pending = false;
        }
        const auto byte = static_cast<unsigned char>(c);
        const bool safe =
            std::isalnum(byte) != 0 || byte >= 0x80 || std::string_view("#+-.:=@").find(c) != std::string_view::npos;
        model += safe ? c : ' ';
    }
    return model;
}

// ID_MODEL from udev's record of the device (its "E:" lines), as Qt reads it.
std::string udev_model(const std::filesystem::path& udev_data, const std::string& device_numbers) {
    std::ifstream record(udev_data / ("c" + device_numbers));
    constexpr std::string_view KEY = "E:ID_MODEL=";
    for (std::string line; std::getline(record, line);) {
        if (line.starts_with(KEY)) {
            std::string model = line.substr(KEY.size());
            std::replace(model.begin(), model.end(), '_', ' ');
            return model;
        }
    }
    return {};
}

// The product string of the USB device the port belongs to: the interface
// (the port's device) has none, its device a few levels up has.
std::string usb_product(const std::filesystem::path& device_link) {
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(device_link, error);
    for (int level = 0; level < 3 && !error && device.has_relative_path(); ++level, device = device.parent_path()) {
        if (std::filesystem::exists(device / "product", error)) {
            return as_udev_model(first_line_of(device / "product"));
        }
    }
    return {};
}

}  // namespace

std::vector<SerialPortInfo> list_kernel_tty_ports(const std::filesystem::path& sys_class_tty,
                                                  const std::filesystem::path& udev_data) {
    std::vector<SerialPortInfo> ports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sys_class_tty, error)) {
        const std::string device = "/dev/" + entry.path().filename().string();
        std::error_code missing;
        if (!can_carry_adapter(device) || !std::filesystem::exists(entry.path() / "device", missing)) {
            continue;
        }
        std::string description = udev_model(udev_data, first_line_of(entry.path() / "dev"));
        if (description.empty()) {
            description = usb_product(entry.path() / "device");
        }
        ports.push_back({device, description});
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.device < b.device; });
    return ports;
}

std::vector<SerialPortInfo> list_serial_ports() {
#ifdef __linux__
    // Qt's listing walks every tty the kernel has (about 2,000 files for the
    // virtual terminals alone) while the window waits for its port list.
    return list_kernel_tty_ports("/sys/class/tty", "/run/udev/data");
#else
    std::vector<SerialPortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        const QString device = info.portName();
#else
        const QString device = info.systemLocation();
#endif
        ports.push_back({device.toStdString(), info.description().toStdString()});
    }
    return ports;
#endif
}

BusChannelListing list_slcan_channels() {
    BusChannelListing listing;
    for (SerialPortInfo& port : list_serial_ports()) {
        listing.channels.push_back({SLCAN_KIND, std::move(port.device), std::move(port.description)});
    }
    return listing;
}

}  // namespace halvex::can
