// The simulated controller's write path, any payloads in any mode: whatever
// it is sent, the record it keeps stays one it would answer a read with
// (every enumerated byte valid, status 0), a refused write leaves it as it
// was, and a taken one holds what was written.
//
// Input: a mode byte, then records of a length byte and that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fan_controller.hpp"

namespace {

using namespace halvex::sim;

constexpr Fault MODES[] = {Fault::NONE,         Fault::FUSE_MISMATCH, Fault::RELAY_MISMATCH, Fault::WRITE_STATUS_7,
                           Fault::WRITE_EINVAL, Fault::WRITE_BUSY,    Fault::NO_READBACK,    Fault::WRITE_UNANSWERED};
constexpr std::size_t STATUS_BYTE = halvex::protocol::CanSettingsMsg::STATUS_OFFSET;

void check(const SettingsRecord& before, std::span<const std::uint8_t> payload, Fault fault,
           const WriteOutcome& outcome) {
    if (!settings_are_valid(outcome.stored) || outcome.stored[STATUS_BYTE] != 0) {
        std::abort();
    }
    const bool taken = outcome.stored != before || (outcome.answer && (*outcome.answer)[STATUS_BYTE] == 0);
    if (!taken) {
        return;  // refused or unanswered: the record stays as it was
    }
    if (!settings_are_valid(payload) || !outcome.answer || *outcome.answer != outcome.stored) {
        std::abort();
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < outcome.stored.size(); ++i) {
        differing += (i != STATUS_BYTE && outcome.stored[i] != payload[i]) ? 1U : 0U;
    }
    const bool altered = fault == Fault::FUSE_MISMATCH || fault == Fault::RELAY_MISMATCH;
    if (differing != (altered ? 1U : 0U)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Fault fault = MODES[data[0] % std::size(MODES)];
    SettingsRecord stored = default_settings();
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 1);
        const auto payload = rest.subspan(1, length);
        rest = rest.subspan(1 + length);
        const auto outcome = take_write(stored, payload, fault);
        if (!outcome) {
            if (payload.size() < STATUS_BYTE) {
                std::abort();  // too short to belong to another definer
            }
            continue;
        }
        check(stored, payload, fault, *outcome);
        stored = outcome->stored;
    }
    return 0;
}
