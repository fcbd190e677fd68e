/*
 * Hands the wait to the observed state value, which the hosting ECU changes as a claim proceeds or
 * ends.
 */
#include "j1939/controller_application.hpp"
#include "j1939/controller_application_impl.hpp"

namespace halvex::j1939 {

CaState ControllerApplication::wait_for_state_change(CaState from,
                                                     std::chrono::steady_clock::time_point deadline) const {
    return _impl->state.wait_for_change(from, deadline);
}

}  // namespace halvex::j1939
