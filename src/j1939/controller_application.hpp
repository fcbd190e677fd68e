// A controller application: one J1939 node with a NAME and an address, hosted
// by an Ecu. Claims its address per J1939-81 (not arbitrary-address capable)
// and sends and receives messages through the Ecu.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "j1939/message.hpp"
#include "j1939/name.hpp"

namespace halvex::j1939 {

class Ecu;
class EcuCore;
class EcuRuntime;

enum class CaState {
    NONE,          // not started
    CLAIMING,      // claim sent, waiting 250 ms for a contender
    NORMAL,        // address held
    CANNOT_CLAIM,  // lost the contest; sent Cannot Claim from 254
};

class ControllerApplication {
public:
    // Runs on the Ecu's reception thread for every message meant for this
    // application's address or for all nodes, never for our own transmissions,
    // and only while the application is NORMAL: without an address a node
    // takes no part in the traffic (J1939-81).
    using Subscriber = std::function<void(const Message&)>;

    ControllerApplication(Name name, std::uint8_t preferred_address);
    ~ControllerApplication();
    ControllerApplication(const ControllerApplication&) = delete;
    ControllerApplication& operator=(const ControllerApplication&) = delete;

    [[nodiscard]] const Name& name() const noexcept;
    [[nodiscard]] std::uint8_t preferred_address() const noexcept;
    [[nodiscard]] CaState state() const noexcept;
    // Blocks until the state is no longer from, or until deadline; returns the
    // state then. Wakes on the change itself, not at a poll.
    [[nodiscard]] CaState wait_for_state_change(CaState from, std::chrono::steady_clock::time_point deadline) const;
    // The claimed address while NORMAL, else NULL_ADDRESS.
    [[nodiscard]] std::uint8_t address() const noexcept;

    void subscribe(Subscriber subscriber);
    // A subscriber answers Requests for this group. A Request to this
    // application's address for any other group (but Address Claimed) gets
    // a negative acknowledgement from the stack.
    void provide(std::uint32_t pgn);

    // Needs an Ecu that hosts this application; starts the address claim.
    void start();
    // Ends any transport sessions of this application; state becomes NONE.
    void stop();
    // Before stop(), for an application that leaves the bus: its RTS/CTS
    // sessions (sending and receiving) get an Abort, its transfers not yet
    // announced are dropped, and its BAM under way is sent to the end,
    // waiting at most bound for it. Nothing happens while not hosted or
    // without an address.
    void finish_transfers(std::chrono::milliseconds bound);

    // Sends the group data page / PDU format / PDU specific. PDU format < 240:
    // PDU specific is the destination. Up to 8 bytes go in one frame; longer
    // payloads by the transport protocol: to all nodes (PDU format >= 240 or
    // destination 255) as BAM, else RTS/CTS. Returns once the transfer is
    // queued; the packets follow on the Ecu's timer thread (BAM) or on the
    // receiver's CTS (RTS/CTS). Throws NotInitialisedError when not hosted or
    // not NORMAL, InvalidValueError for a data page over 1, a priority over 7
    // or over 1785 bytes, and the bus's error when the link has failed.
    void send_pgn(std::uint8_t data_page, std::uint8_t pdu_format, std::uint8_t pdu_specific, std::uint8_t priority,
                  std::span<const std::uint8_t> data);

    // The group pgn to destination (255: all nodes). For a PDU1 group the
    // destination takes the place of PDU specific. A PDU2 group (PDU format
    // >= 240) addressed to one node travels over 8 bytes by RTS/CTS instead
    // of BAM; up to 8 bytes a PDU2 frame has no room for a destination and
    // goes to all nodes. Throws as send_pgn does, and for a PGN over 18 bits.
    void send(std::uint32_t pgn, std::uint8_t destination, std::uint8_t priority, std::span<const std::uint8_t> data);

    // Request (PGN 59904) for pgn, whose three bytes go least significant first.
    // Needs NORMAL, except a request for Address Claimed, which a node without
    // an address sends from the null address. InvalidValueError above 0xFFFFFF.
    void send_request(std::uint64_t pgn, std::uint8_t destination);

private:
    friend class Ecu;
    friend class EcuCore;
    friend class EcuRuntime;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace halvex::j1939
