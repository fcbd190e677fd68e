// The table of nodes heard on the bus, fed frame by frame as the reception
// thread feeds it, and the line that names them when the controller is silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "j1939/can_id.hpp"
#include "j1939/message.hpp"
#include "j1939/transport_frames.hpp"
#include "protocol/access_point/heard_nodes.hpp"
#include "protocol/access_point/heard_nodes_report.hpp"

namespace halvex::protocol {
namespace {

// Feeds hand-made J1939 frames into a HeardNodes table and checks both what it keeps per source
// address and the sentences built from it. Helpers turn a NAME, plain traffic or a broadcast
// transfer into on_frame calls, so a test reads as a list of bus events. The report functions then
// take table.nodes() together with the controller's address, and the line for a silent controller
// also needs the host's address and NAME and the kind of reply seen. Frame counts in the expected
// text are the sum of claims, announces and packets fed in.
constexpr std::uint8_t CONTROLLER = 128;
constexpr std::uint8_t HOST = 176;
constexpr std::uint32_t ENGINE_SPEED_PGN = 61444;  // EEC1
constexpr std::uint32_t SETTINGS_PGN = 130817;

// The identity defaults to 1, so a case that leaves it out prints "identity 1"; NAME fields not
// set here keep the defaults of j1939::Name.
j1939::Name name_of(std::uint16_t manufacturer, std::uint8_t function, std::uint32_t identity = 1) {
    return j1939::Name{
        .industry_group = 5, .function = function, .manufacturer_code = manufacturer, .identity_number = identity};
}

// The report is given this NAME as well as address 176, because the address alone cannot tell the
// host's own claim from that of another node using the same address.
const j1939::Name HOST_NAME = name_of(1491, 1, 0);
const j1939::Name CONTROLLER_NAME = name_of(1491, 140, 0x1F00D);

// The destination counts only for groups with a PDU format below 240, such as the transport and
// request groups; for them the default makes the frame a broadcast. ENGINE_SPEED_PGN is 0xF004,
// format 240, so it has no destination.
j1939::CanId id_of(std::uint32_t pgn, std::uint8_t source, std::uint8_t destination = j1939::GLOBAL_ADDRESS) {
    return j1939::CanId::for_pgn(pgn, 6, source, destination);
}

// A claim is a frame like the others and adds one to the node's count. Its time of 1.0 lies before
// the times traffic() uses, so a claim followed by traffic keeps time order.
void claim(HeardNodes& table, std::uint8_t address, const j1939::Name& name) {
    const auto bytes = name.to_bytes();
    table.on_frame(id_of(j1939::PGN_ADDRESS_CLAIMED, address), bytes, 1.0);
}

// Frame i is stamped 2.0 + i, so three frames end at 4.0. The data is all zeros, as only the
// identifier and the count matter to the callers.
void traffic(HeardNodes& table, std::uint8_t address, int frames, std::uint32_t pgn = ENGINE_SPEED_PGN) {
    const std::vector<std::uint8_t> data(8, 0);
    for (int i = 0; i < frames; ++i) {
        table.on_frame(id_of(pgn, address), data, 2.0 + i);
    }
}

TEST(HeardNodes, KeepsTheNameTheGroupsTheCountAndTheLastFrameOfEachNode) {
    HeardNodes table;
    claim(table, 0, name_of(2, 0));
    traffic(table, 0, 3);
    // A BAM from the controller: the group it carries is what the node sends.
    const auto announce = j1939::ConnectionManagement::broadcast_announce(32, 5, SETTINGS_PGN).encode();
    // One frame adds two groups to the node: the transport group it travels in and the group named
    // inside the announce.
    table.on_frame(id_of(j1939::PGN_TP_CM, CONTROLLER), announce, 9.5);
    const std::vector<HeardNode> nodes = table.nodes();
    ASSERT_EQ(nodes.size(), 2U);
    EXPECT_EQ(nodes[0].address, 0);
    ASSERT_TRUE(nodes[0].name.has_value());
    EXPECT_EQ(*nodes[0].name, name_of(2, 0));
    // One claim and three engine speed frames make four, and the last of them came at 2.0 + 2 =
    // 4.0.
    EXPECT_EQ(nodes[0].frames, 4U);
    EXPECT_EQ(nodes[0].last_seen, 4.0);
    EXPECT_EQ(nodes[0].pgns, (std::set<std::uint32_t>{j1939::PGN_ADDRESS_CLAIMED, ENGINE_SPEED_PGN}));
    EXPECT_EQ(nodes[1].address, CONTROLLER);
    EXPECT_FALSE(nodes[1].name.has_value());
    EXPECT_EQ(nodes[1].pgns, (std::set<std::uint32_t>{j1939::PGN_TP_CM, SETTINGS_PGN}));
    table.clear();
    EXPECT_TRUE(table.nodes().empty());
}

TEST(HeardNodes, KeepsABoundedNumberOfGroupsPerNode) {
    HeardNodes table;
    const std::vector<std::uint8_t> data(8, 0);
    // Each pass uses a new PGN, three times as many as the table keeps. The set of groups must
    // stop at the limit while the frame count goes on, so a full set loses no frames.
    for (std::uint32_t pgn = 0xFE00; pgn < 0xFE00 + 3 * HeardNodes::MAX_PGNS_PER_NODE; ++pgn) {
        table.on_frame(id_of(pgn, 33), data, 0.0);
    }
    EXPECT_EQ(table.nodes().front().pgns.size(), HeardNodes::MAX_PGNS_PER_NODE);
    EXPECT_EQ(table.nodes().front().frames, 3 * HeardNodes::MAX_PGNS_PER_NODE);
}

// A BAM from the controller carrying the settings in five packets, of which
// the first `sent` arrive; packet `short_one` (from 1) cut to 4 bytes.
void settings_transfer(HeardNodes& table, int sent, int short_one = 0, int repeated = 0) {
    // 32 bytes need five packets at seven data bytes each: four carry 28, five carry up to 35.
    const auto announce = j1939::ConnectionManagement::broadcast_announce(32, 5, SETTINGS_PGN).encode();
    table.on_frame(id_of(j1939::PGN_TP_CM, CONTROLLER), announce, 3.0);
    for (int sequence = 1; sequence <= sent; ++sequence) {
        std::vector<std::uint8_t> packet(8, 0xFF);
        packet[0] = static_cast<std::uint8_t>(sequence);
        if (sequence == short_one) {
            // Four bytes keep the sequence number but not the full eight of a data packet, so this
            // one must not count as received.
            packet.resize(4);
        }
        // The second copy follows the first at once with the same sequence number, as a repeat on
        // the bus would.
        const int copies = sequence == repeated ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            table.on_frame(id_of(j1939::PGN_TP_DT, CONTROLLER), packet, 3.1);
        }
    }
}

// One row of the table: bus fills an empty HeardNodes, reply is what the caller saw come back, and
// line is the whole expected sentence, compared exactly.
struct LineCase {
    const char* what;
    std::function<void(HeardNodes&)> bus;
    std::string line;
    ControllerReply reply = ControllerReply::NONE;
};

TEST(HeardNodesReport, NamesWhoWasHeardAndWhatTheControllerDid) {
    const std::string nothing = "Nothing heard on the bus: is the adapter on the right bus and the bus powered?";
    // Left open after the identity so that each case can add its own frame count and ending.
    const std::string controller = "128 (NAME manufacturer 677 function 140 identity 62629, ";
    const auto claims = [](HeardNodes& t) { claim(t, CONTROLLER, name_of(677, 140, 62629)); };
    const LineCase cases[] = {
        {"silence", [](HeardNodes&) {}, nothing},
        {"only the host's own frames", [](HeardNodes& t) { claim(t, HOST, HOST_NAME); }, nothing},
        {"other traffic",
         [](HeardNodes& t) {
             // The claim counts too: 1 + 11 gives the 12 frames of node 129, and 1 + 211 gives the
             // 212 of node 0. The nodes are listed by address here although 0 is also the busier
             // one.
             claim(t, 129, name_of(677, 140));
             traffic(t, 129, 11);
             claim(t, 0, name_of(2, 0));
             traffic(t, 0, 211);
         },
         "Heard on the bus: 0 (engine, 212 frames), 129 (NAME manufacturer 677 function 140 identity 1, 12 frames); "
         "nothing from 128"},
        // Any maker's controller: its NAME is printed, never judged.
        {"a controller that holds 128 but does not answer", claims,
         "Heard on the bus: " + controller + "1 frame); 128 was heard but did not answer"},
        {"a NAME of another kind at 128", [](HeardNodes& t) { claim(t, CONTROLLER, name_of(2, 0)); },
         "Heard on the bus: 128 (NAME manufacturer 2 function 0 identity 1, 1 frame); 128 was heard but did not "
         "answer"},
        {"two NAMEs claimed 128",
         [](HeardNodes& t) {
             // The later claim replaces the earlier NAME, and the line must say that the address
             // changed hands.
             claim(t, CONTROLLER, CONTROLLER_NAME);
             claim(t, CONTROLLER, name_of(2, 0));
         },
         "Heard on the bus: 128 (claimed by another NAME: manufacturer 2 function 0 identity 1, 2 frames); 128 was "
         "heard but did not answer"},
        {"the same NAME claiming twice",
         [](HeardNodes& t) {
             // A repeated claim with an equal NAME only raises the count; it must not be reported
             // as another NAME.
             claim(t, CONTROLLER, CONTROLLER_NAME);
             claim(t, CONTROLLER, CONTROLLER_NAME);
         },
         "Heard on the bus: 128 (NAME manufacturer 1491 function 140 identity 126989, 2 frames); 128 was heard but "
         "did not answer"},
        {"a NAME that cannot claim", [](HeardNodes& t) { claim(t, j1939::NULL_ADDRESS, CONTROLLER_NAME); },
         "Heard on the bus: 254 (cannot claim, NAME manufacturer 1491 function 140 identity 126989, 1 frame); "
         "nothing from 128"},
        {"another node at the host's address",
         [](HeardNodes& t) {
             // The address is the host's but the NAME is not, so the node is listed, unlike the
             // host's own claim in the second case.
             claim(t, HOST, name_of(3, 3));
             traffic(t, 33, 2);
         },
         "Heard on the bus: 33 (2 frames), 176 (transmission, 1 frame); nothing from 128"},
        {"a NACK", claims, "Heard on the bus: " + controller + "1 frame); 128 answered with a NACK",
         ControllerReply::NACK},
        {"an unreadable answer", claims,
         "Heard on the bus: " + controller + "1 frame); 128 answered, but the answer could not be read",
         ControllerReply::UNREADABLE},
        {"a transfer that stopped",
         [&](HeardNodes& t) {
             // One claim, one announce and two packets make the 4 frames.
             claims(t);
             settings_transfer(t, 2);
         },
         "Heard on the bus: " + controller + "4 frames); 128 sent an incomplete transfer (2 of 5 packets)"},
        {"a short packet ends the count",
         [&](HeardNodes& t) {
             // All five packets arrive and count as frames, 1 + 1 + 5 = 7, but packet 2 is short,
             // so the transfer stands at packet 1 even though 3 to 5 are whole.
             claims(t);
             settings_transfer(t, 5, 2);
         },
         "Heard on the bus: " + controller + "7 frames); 128 sent an incomplete transfer (1 of 5 packets)"},
        {"a repeated packet counts once",
         [&](HeardNodes& t) {
             // The repeat adds a frame, 1 + 1 + 6 = 8, but not progress: the five packets are
             // complete, so no incomplete transfer is reported.
             claims(t);
             settings_transfer(t, 5, 0, 2);
         },
         "Heard on the bus: " + controller + "8 frames); 128 was heard but did not answer"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeardNodes table;
        c.bus(table);
        EXPECT_EQ(describe_heard_nodes(table.nodes(), CONTROLLER, HOST, HOST_NAME, c.reply), c.line);
    }
}

TEST(HeardNodesReport, NamesTheControllerByTheNameItClaimed) {
    HeardNodes table;
    // An unknown address and a node heard without a claim both have no NAME; the traffic below
    // covers the second.
    EXPECT_EQ(controller_name_line(table.nodes(), CONTROLLER), "Controller 128 claimed no NAME on this link");
    traffic(table, CONTROLLER, 1);
    EXPECT_FALSE(claimed_name(table.nodes(), CONTROLLER).has_value());
    claim(table, CONTROLLER, name_of(677, 140, 62629));
    EXPECT_EQ(claimed_name(table.nodes(), CONTROLLER), name_of(677, 140, 62629));
    EXPECT_EQ(controller_name_line(table.nodes(), CONTROLLER),
              "Controller 128: NAME manufacturer 677 function 140 identity 62629");
}

TEST(HeardNodesReport, ALongListNamesTheBusiestAndCountsTheRest) {
    HeardNodes table;
    // Node n sends n frames, so the busiest have the highest addresses. With 15 nodes the line
    // names 15 down to 4 and leaves 1, 2 and 3 to the count.
    for (std::uint8_t address = 1; address <= MAX_NODES_NAMED + 3; ++address) {
        traffic(table, address, address);
    }
    const std::string line = describe_heard_nodes(table.nodes(), CONTROLLER, HOST, HOST_NAME);
    EXPECT_TRUE(line.starts_with("Heard on the bus: 15 (15 frames), 14 (14 frames)")) << line;
    EXPECT_TRUE(line.ends_with(", 4 (4 frames) and 3 more; nothing from 128")) << line;
}

}  // namespace
}  // namespace halvex::protocol
