// The stack on a real SLCAN byte stream: an Ecu opens an "slcan" bus on a
// pseudo-terminal whose master side plays adapter and fan controller.
#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "can/pty_pair.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/ecu_fixture.hpp"
#include "j1939/tp_script.hpp"

namespace halvex::j1939::testing {
namespace {

using can::testing::PtyPair;

// SLCAN commands, each ended by a carriage return: close the channel, choose speed 5, which is 250
// kbit/s as passed to connect, and open it.
const std::string OPEN_SEQUENCE = "C\rS5\rO\r";
// T marks an extended frame. Then come eight digits of identifier, 18EEFFB0, one digit of length,
// 8, and the NAME with its least significant byte first.
const std::string HOST_CLAIM = "T18EEFFB08000060BA08010251\r";

class SlcanPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ecu.connect("slcan", pty.slave_path(), 250000);
        ecu.add_ca(ca);
        ca->subscribe(inbox.subscriber());
        ASSERT_EQ(pty.read_bytes(OPEN_SEQUENCE.size()), OPEN_SEQUENCE);
        ca->start();
        ASSERT_EQ(pty.read_bytes(HOST_CLAIM.size()), HOST_CLAIM);
        // This Ecu runs on real time, so the claim period is waited out rather than stepped over.
        ASSERT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
    }
    void TearDown() override { ecu.disconnect(); }

    // Members are destroyed in reverse order, so the Ecu goes before the inbox that receives its
    // messages and before the terminal it has open.
    PtyPair pty;
    Inbox inbox;
    Ecu ecu;
    std::shared_ptr<ControllerApplication> ca = std::make_shared<ControllerApplication>(host_name(), HOST_ADDRESS);
};

TEST_F(SlcanPtyTest, RequestGoesOutAsTheExactLineAndABamAnswerIsReassembled) {
    ca->send_request(130817, PEER_ADDRESS);
    const std::string request_line = "T18EA80B0301FF01\r";
    EXPECT_EQ(pty.read_bytes(request_line.size()), request_line);
    // The controller answers with 9 bytes by BAM, the last packet padded.
    pty.write(
        "T1CECFF80820090002FF01FF01\r"
        "T1CEBFF8080100010203040506\r"
        "T1CEBFF808020708FFFFFFFFFF\r");
    ASSERT_TRUE(inbox.wait_for(0x1FF01, 1));
    const Message answer = inbox.messages(0x1FF01).front();
    EXPECT_EQ(answer.source, PEER_ADDRESS);
    EXPECT_EQ(answer.data, (Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
}

TEST_F(SlcanPtyTest, ThePortVanishingMidTransferReachesTheHookAsALinkErrorAndNothingHangs) {
    // Atomic because the hook may run on another thread than the one polling it.
    std::atomic<int> link_errors{0};
    const FailureHandler previous = set_failure_handler([&](std::exception_ptr failure, std::string_view) {
        try {
            // Rethrowing is how the type behind an exception_ptr is found. Failures of other types
            // are left uncounted.
            std::rethrow_exception(failure);
        } catch (const LinkError&) {
            ++link_errors;
        } catch (...) {
        }
    });
    // 32 bytes need five packets after the announcement, so the port closes with most of the
    // transfer still to come.
    ca->send_pgn(1, 0xFF, 0x01, 6, counting(32));
    EXPECT_EQ(pty.read_bytes(1)[0], 'T') << "the announcement went out";
    pty.close_master();
    EXPECT_TRUE(eventually([&] { return link_errors >= 1; }));
    const auto started = std::chrono::steady_clock::now();
    ecu.disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Restored after the disconnect, and before the counter the handler refers to goes out of
    // scope.
    set_failure_handler(previous);
}

}  // namespace
}  // namespace halvex::j1939::testing
