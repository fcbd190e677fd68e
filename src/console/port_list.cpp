/*
 * Turns the system's serial ports into picker labels and a label back into a device name, with
 * port_choices joining the parts and channel_of_port_label cutting at the same separator.
 */
#include "console/port_list.hpp"

#include <QSerialPortInfo>

namespace halvex::app {

std::vector<PortInfo> list_system_ports() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        // On Windows systemLocation() would give the \\.\COM3 form instead of COM3.
        const QString device = info.portName();
#else
        const QString device = info.systemLocation();
#endif
        ports.push_back({device.toStdString(), info.description().toStdString()});
    }
    return ports;
}

bool can_carry_adapter(const std::string& device) {
    return device.find("ACM") != std::string::npos || device.find("COM") != std::string::npos;
}

std::vector<std::string> port_choices(const std::vector<PortInfo>& ports) {
    std::vector<std::string> choices;
    for (const PortInfo& port : ports) {
        if (!can_carry_adapter(port.device)) {
            continue;
        }
        // Without a "(" find gives npos and the whole description stays; "USB CAN (COM3)" becomes
        // "USB CAN " with its trailing space.
        choices.push_back(port.device + PORT_LABEL_SEPARATOR + port.description.substr(0, port.description.find('(')));
    }
    if (choices.empty()) {
        choices.emplace_back(NO_PORT_CHOICE);
    }
    return choices;
}

std::size_t preferred_port_index(const std::vector<std::string>& choices) {
    // Counting down to 1 keeps the unsigned index from wrapping below zero.
    for (std::size_t i = choices.size(); i > 0; --i) {
        if (choices[i - 1].find("CAN") != std::string::npos) {
            return i - 1;
        }
    }
    return 0;
}

std::string channel_of_port_label(const std::string& label) {
    // "N/A" holds no separator, so it comes back whole.
    return label.substr(0, label.find(PORT_LABEL_SEPARATOR));
}

}  // namespace halvex::app
