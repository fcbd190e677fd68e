// The inner state of a controller application. Its claim fields belong to the
// hosting Ecu and change only under that Ecu's lock; the state is atomic so
// that callers may read it, and the address derived from it, from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "j1939/clock.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/observed_value.hpp"

namespace halvex::j1939 {

class EcuRuntime;

struct ControllerApplication::Impl {
    Impl(Name n, std::uint8_t preferred) : name(n), preferred_address(preferred) {}

    const Name name;
    const std::uint8_t preferred_address;
    ObservedValue<CaState> state{CaState::NONE};

    // The address this application claims or holds; nothing before it starts
    // or once it cannot claim.
    [[nodiscard]] std::optional<std::uint8_t> claimed_address() const noexcept;
    [[nodiscard]] bool holds(std::uint8_t address) const noexcept {
        return state == CaState::NORMAL && preferred_address == address;
    }

    // Guarded by the host's lock.
    std::optional<TimePoint> claim_deadline;
    std::uint64_t claim_serial = 0;             // one per start, so a late notice finds no newer claim
    std::optional<TimePoint> cannot_claim_due;  // a Cannot Claim answer waits for its delay
    std::uint64_t delay_state = 0;              // pseudo-random source of that delay

    // Whether a Request for pgn (its group) is answered by a subscriber.
    [[nodiscard]] bool provides(std::uint32_t pgn) const;
    void add_provided(std::uint32_t pgn);

    // Calls every subscriber; one that throws is reported to the failure hook.
    void notify(const Message& message);
    void add_subscriber(Subscriber subscriber);
    void set_host(std::weak_ptr<EcuRuntime> host);
    [[nodiscard]] std::shared_ptr<EcuRuntime> host() const;
    // Throws NotInitialisedError when no Ecu hosts the application.
    [[nodiscard]] std::shared_ptr<EcuRuntime> require_host() const;

private:
    mutable std::mutex _mutex;  // guards _host and _subscribers
    std::weak_ptr<EcuRuntime> _host;
    std::vector<Subscriber> _subscribers;
    std::vector<std::uint32_t> _provided;  // group PGNs
};

}  // namespace halvex::j1939
