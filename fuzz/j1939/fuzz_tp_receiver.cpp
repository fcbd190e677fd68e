// Feeds arbitrary frame sequences, time steps and sends to the J1939 dispatch
// and transport protocol of an ECU hosting two applications, on a manual
// clock. It must never crash, and every multi-packet message it delivers must
// be exactly the data bytes of the packets its source sent after its latest
// announcement, in sequence order, cut at the announced size.
//
// Input: records of one operation byte and its arguments.
//   op % 4 == 0: a raw frame: 4 identifier bytes, a shape byte (length % 9;
//                0x40: standard identifier, 0x80: remote frame), the data
//   op % 4 == 1: a frame of a J1939 group we act on (TP.CM, TP.DT, claim,
//                request): group, source, destination, length, data
//   op % 4 == 2: time passes by (next byte) * 5 ms, then the timers run
//   op % 4 == 3: an application sends (next byte) * 7 bytes to (next byte);
//                op & 0x80 toggles a failing bus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "j1939/clock.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/ecu_core.hpp"

namespace {

using namespace halvex;
using namespace halvex::j1939;

constexpr std::uint32_t ACTED_ON[] = {PGN_TP_CM, PGN_TP_DT, PGN_ADDRESS_CLAIMED, PGN_REQUEST};

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
    [[nodiscard]] bool empty() const { return _position >= _bytes.size(); }
    std::uint8_t next() { return empty() ? 0 : _bytes[_position++]; }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _position = 0;
};

class CheckedOutput final : public FrameOutput {
public:
    void send(const can::CanFrame& frame) override {
        if (failing) {
            throw CanError("bus gone");
        }
        if (frame.dlc > frame.data.size() || !frame.extended) {
            std::abort();
        }
        const CanId id = CanId::decode(frame.id);
        if (id.pgn() == PGN_TP_DT && frame.dlc != frame.data.size()) {
            std::abort();  // every data packet is a full, padded frame
        }
    }
    bool failing = false;
};

struct Harness {
    Harness() {
        host_name.manufacturer_code = 1491;
        Name second_name = host_name;
        second_name.identity_number = 1;
        host = std::make_shared<ControllerApplication>(host_name, 176);
        second = std::make_shared<ControllerApplication>(second_name, 0x20);
        core.add(host);
        core.add(second);
        core.start(*host);
        core.start(*second);
        clock.advance(std::chrono::milliseconds(250));
        core.tick();
    }

    void feed(const can::CanFrame& frame) {
        note_announcement(frame);
        guarded([&] { core.on_frame(frame); });
    }

    // What went in per (source, destination): the latest announcement that
    // opens a session and the data packets since, as received.
    struct Transfer {
        std::size_t size = 0;
        std::vector<std::vector<std::uint8_t>> packets;
    };

    void note_announcement(const can::CanFrame& frame) {
        if (!frame.extended || frame.remote) {
            return;
        }
        const CanId id = CanId::decode(frame.id);
        const std::span<const std::uint8_t> data(frame.data.data(), frame.dlc);
        const Key key{id.source, id.destination()};
        if (id.pgn() == PGN_TP_DT) {
            transfers[key].packets.emplace_back(data.begin(), data.end());
            return;
        }
        const auto cm = ConnectionManagement::decode(data);
        if (id.pgn() != PGN_TP_CM || !cm) {
            return;
        }
        const bool opens = (cm->control == TpControl::REQUEST_TO_SEND && key.second != GLOBAL_ADDRESS) ||
                           (cm->control == TpControl::BROADCAST_ANNOUNCE && key.second == GLOBAL_ADDRESS);
        if (opens) {
            transfers[key] = Transfer{cm->total_size, {}};
        }
    }

    // Packet n's payload is that of the first packet numbered n after the
    // announcement: any other packet in between would have ended the session.
    static std::vector<std::uint8_t> expected_bytes(const Transfer& transfer) {
        std::vector<std::uint8_t> bytes;
        const std::size_t count = (transfer.size + 6) / 7;
        for (std::size_t sequence = 1; sequence <= count; ++sequence) {
            for (const auto& packet : transfer.packets) {
                if (!packet.empty() && packet[0] == sequence) {
                    bytes.insert(bytes.end(), packet.begin() + 1, packet.end());
                    break;
                }
            }
        }
        if (bytes.size() < transfer.size) {
            std::abort();  // a packet short of its part was taken in
        }
        bytes.resize(transfer.size);
        return bytes;
    }

    void check_deliveries() {
        for (const Delivery& delivery : core.take_deliveries()) {
            const Message& m = delivery.message;
            if (m.data.size() <= 8) {
                continue;
            }
            const auto it = transfers.find({m.source, m.destination});
            // Every application the message is meant for gets its own copy.
            if (it == transfers.end() || m.data != expected_bytes(it->second)) {
                std::abort();
            }
        }
    }

    template <typename Step>
    void guarded(Step&& step) {
        try {
            step();
        } catch (const CanError&) {
            // the failing bus: reaches the caller, as it should
        } catch (const InvalidValueError&) {
        } catch (const NotInitialisedError&) {
        }
        (void)core.take_failure();
        check_deliveries();
    }

    Name host_name;
    ManualClock clock;
    CheckedOutput output;
    EcuCore core{output, clock};
    std::shared_ptr<ControllerApplication> host;
    std::shared_ptr<ControllerApplication> second;
    using Key = std::pair<std::uint8_t, std::uint8_t>;
    std::map<Key, Transfer> transfers;
};

constexpr std::uint8_t STANDARD_SHAPE = 0x40;
constexpr std::uint8_t REMOTE_SHAPE = 0x80;

can::CanFrame frame_from(Input& in, std::uint32_t id, bool any_shape) {
    const std::uint8_t shape = in.next();
    can::CanFrame frame;
    frame.extended = !any_shape || (shape & STANDARD_SHAPE) == 0;
    frame.remote = any_shape && (shape & REMOTE_SHAPE) != 0;
    frame.id = id & (frame.extended ? 0x1FFFFFFFU : 0x7FFU);
    frame.dlc = static_cast<std::uint8_t>((shape & 0x3F) % 9);
    for (std::size_t i = 0; i < frame.dlc; ++i) {
        frame.data[i] = in.next();
    }
    return frame;
}

void run_one(Harness& h, Input& in) {
    const std::uint8_t op = in.next();
    switch (op % 4) {
        case 0: {
            std::uint32_t id = 0;
            for (int i = 0; i < 4; ++i) {
                id = (id << 8) | in.next();
            }
            h.feed(frame_from(in, id, true));
            break;
        }
        case 1: {
            const std::uint32_t pgn = ACTED_ON[in.next() % std::size(ACTED_ON)];
            const std::uint8_t source = in.next();
            const std::uint8_t destination = in.next();
            h.feed(frame_from(in, CanId::for_pgn(pgn, 7, source, destination).encode(), false));
            break;
        }
        case 2:
            h.clock.advance(std::chrono::milliseconds(5) * in.next());
            h.guarded([&] { h.core.tick(); });
            break;
        default: {
            if ((op & 0x80) != 0) {
                h.output.failing = !h.output.failing;
            }
            const std::vector<std::uint8_t> data(std::size_t{in.next()} * 7, 0x5A);
            const std::uint8_t destination = in.next();
            auto& ca = (op & 0x40) != 0 ? *h.second : *h.host;
            h.guarded([&] { h.core.send(ca, destination, 0xEF00, 6, data); });
            break;
        }
    }
}

}  // namespace

// Warnings for every refused announcement would only slow the search down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halvex::diagnostics_logger(halvex::J1939_DIAGNOSTICS)->set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    Input in(std::span(data, size));
    while (!in.empty()) {
        run_one(harness, in);
    }
    return 0;
}
