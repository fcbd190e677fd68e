// How an application's transfers end when it leaves the bus.
#include "j1939/controller_application_impl.hpp"
#include "j1939/ecu_core.hpp"

namespace halvex::j1939 {

void EcuCore::wind_down_transfers(ControllerApplication& application) {
    const auto address = application._impl->claimed_address();
    if (!address) {
        return;
    }
    _sender.wind_down(*address);
    (void)_sender.take_failure();
    try {
        _receiver.abort_connections(*address);
    } catch (...) {
        // The bus has failed: the peers' time-outs end these sessions.
    }
}

bool EcuCore::broadcasting(const ControllerApplication& application) const {
    const auto address = application._impl->claimed_address();
    return address && _sender.broadcasting(*address);
}

}  // namespace halvex::j1939
