// How the simulated adapter and fan controller behave, and the command line
// that chooses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "slcan_adapter.hpp"

namespace halvex::sim {

// How the controller answers a Request: a broadcast (BAM) or a connection
// to the requester (RTS/CTS).
enum class AnswerTransport { BAM, RTS_CTS };

// One misbehaviour at a time, for tests and the demo.
enum class Fault {
    NONE,
    SILENT,                  // never answers
    BUSY,                    // read answers carry status 240
    READ_EINVAL,             // read answers carry status 234
    BAD_MOTOR,               // read answers carry motor type 7
    SHORT_ANSWER,            // read answers of 3 bytes
    FUSE_MISMATCH,           // a write is stored with another fuse setting
    RELAY_MISMATCH,          // a write is stored with another relay setting
    WRITE_STATUS_7,          // writes are answered with status 7 and not stored
    WRITE_EINVAL,            // writes are refused with status 234 and not stored
    UNPLUG_AFTER_REQUEST,    // the port goes away unplug_delay after the first request
    UNPLUG_AFTER_DELAY,      // the port goes away unplug_delay after start
    FLOOD,                   // a node broadcasts unrelated groups at flood_rate_hz
    COMPETITOR,              // a node with a winning NAME holds address 176
    SHORT_PACKET,            // the second data packet of each answer is cut to 4 bytes
    REPEATED_PACKET,         // the second data packet of each answer arrives twice
    REFUSE_BITRATE,          // the adapter answers the bit-rate command with BEL
    REFUSE_OPEN,             // the adapter answers the open command with BEL
    WRITE_BUSY,              // writes are answered with status 240 and not stored
    NO_READBACK,             // after a write, Requests for the settings go unanswered
    WRITE_UNANSWERED,        // writes get no status answer (and are not stored)
    SECOND_CONTROLLER,       // a second fan controller at 129 broadcasts its own record and refuses writes as busy
    NACK,                    // Requests for the settings are refused with a negative acknowledgement
    BUS_OFF,                 // the adapter refuses every transmit with BEL, as in bus-off
    ECHO,                    // the adapter reports the host's own frames back to it
    READBACK_BUSY,           // after a stored write, read answers carry status 240
    UNPLUG_BEFORE_READBACK,  // after a stored write, the next request pulls the adapter instead of an answer
};

struct Options {
    AdapterSettings adapter;
    AnswerTransport answer_transport = AnswerTransport::BAM;
    Fault fault = Fault::NONE;
    std::chrono::milliseconds unplug_delay{1000};
    double flood_rate_hz = 200.0;
    // A candump trace whose frames from replay_source stand in for the fan
    // controller (trace_replay.hpp); empty for the simulated controller.
    std::string replay_file;
    std::uint8_t replay_source = 128;
};

// The command-line spelling of each fault ("silent", "busy", ...).
[[nodiscard]] std::string fault_name(Fault fault);

// --ack none|cr|crz  --timestamps  --transport bam|rtscts  --mode NAME
// --unplug-delay MS  --flood-rate HZ. Throws InvalidValueError naming the
// offending argument.
[[nodiscard]] Options parse_command_line(const std::vector<std::string>& arguments);
[[nodiscard]] std::string usage();

}  // namespace halvex::sim
