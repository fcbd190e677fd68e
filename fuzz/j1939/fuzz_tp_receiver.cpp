// Feeds arbitrary frame sequences, time steps and sends to the J1939 dispatch
// and transport protocol of an ECU hosting two applications, on a manual
// clock. It must never crash, and never deliver a multi-packet message whose
// size no announcement from that source gave.
//
// Input: records of one operation byte and its arguments.
//   op % 4 == 0: a raw frame: 4 identifier bytes, a length byte, the data
//   op % 4 == 1: a frame of a J1939 group we act on (TP.CM, TP.DT, claim,
//                request): group, source, destination, length, data
//   op % 4 == 2: time passes by (next byte) * 5 ms, then the timers run
//   op % 4 == 3: an application sends (next byte) * 7 bytes to (next byte);
//                op & 0x80 toggles a failing bus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <span>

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

    // Sizes each source announced per destination, from what went in.
    void note_announcement(const can::CanFrame& frame) {
        const CanId id = CanId::decode(frame.id);
        const auto cm = ConnectionManagement::decode(std::span(frame.data.data(), frame.dlc));
        if (frame.extended && !frame.remote && id.pgn() == PGN_TP_CM && cm) {
            announced[{id.source, id.destination()}].insert(cm->total_size);
        }
    }

    void check_deliveries() {
        for (const Delivery& delivery : core.take_deliveries()) {
            const Message& m = delivery.message;
            if (m.data.size() <= 8) {
                continue;
            }
            const auto it = announced.find({m.source, m.destination});
            if (m.data.size() > 1785 || it == announced.end() || !it->second.contains(m.data.size())) {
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
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::set<std::size_t>> announced;
};

can::CanFrame frame_from(Input& in, std::uint32_t id) {
    can::CanFrame frame;
    frame.id = id & 0x1FFFFFFF;
    frame.extended = true;
    frame.dlc = static_cast<std::uint8_t>(in.next() % 9);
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
            h.feed(frame_from(in, id));
            break;
        }
        case 1: {
            const std::uint32_t pgn = ACTED_ON[in.next() % std::size(ACTED_ON)];
            const std::uint8_t source = in.next();
            const std::uint8_t destination = in.next();
            h.feed(frame_from(in, CanId::for_pgn(pgn, 7, source, destination).encode()));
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
