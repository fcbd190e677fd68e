#include "protocol/access_point/testpoint_can.hpp"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "can/bus/bus.hpp"
#include "can/bus/frame_trace.hpp"
#include "can/bus/link_origin.hpp"
#include "can/bus/tracing_bus.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/program_dir.hpp"
#include "j1939/can_id.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/ecu.hpp"
#include "j1939/message.hpp"
#include "j1939/name.hpp"
#include "j1939/wire.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/can_settings_file.hpp"
#include "protocol/access_point/operating_system_name.hpp"

namespace halvex::protocol {

namespace {

// The lower layers report only warnings and above once the access point is
// part of the program; their informational chatter would drown the log.
void quiet_lower_layers() {
    static std::once_flag once;
    std::call_once(once, [] {
        diagnostics_logger(CAN_DIAGNOSTICS)->set_level(spdlog::level::warn);
        diagnostics_logger(J1939_DIAGNOSTICS)->set_level(spdlog::level::warn);
    });
}

[[maybe_unused]] const bool LOWER_LAYERS_QUIETENED = (quiet_lower_layers(), true);

constexpr auto CLAIM_POLL_INTERVAL = std::chrono::milliseconds(100);
// A settings message's BAM takes 250 ms; a stop lets one under way finish,
// with room for a loaded machine.
constexpr auto TRANSFERS_FINISH_BOUND = std::chrono::milliseconds(1000);

// Industry group 5 is Industrial.
constexpr j1939::Name HOST_NAME{.arbitrary_address_capable = false,
                                .industry_group = 5,
                                .vehicle_system_instance = 1,
                                .vehicle_system = 1,
                                .function = 1,
                                .function_instance = 1,
                                .ecu_instance = 0,
                                .manufacturer_code = 1491,
                                .identity_number = 0};

// The host's own bus, written to the trace when one was asked for.
std::unique_ptr<can::Bus> traced(std::unique_ptr<can::Bus> bus) {
    if (auto trace = can::frame_trace()) {
        return std::make_unique<can::TracingBus>(std::move(bus), std::move(trace));
    }
    return bus;
}

}  // namespace

TestPointCan::TestPointCan(std::optional<std::string> interface, std::optional<std::string> channel,
                           const std::optional<std::string>& config_dir, ClaimWait claim_wait)
    : _claim_wait(claim_wait), _rx_msg(std::make_shared<RxMessageBuffer>()) {
    quiet_lower_layers();
    // Read only when it would be used: a broken file must not stop a
    // connection that the caller named in full.
    if (!interface || !channel) {
        _take_settings(config_dir);
    }
    if (interface) {
        _interface = std::move(interface);
    }
    if (channel) {
        _channel = std::move(channel);
    }
    if (!_interface || !_channel) {
        throw InvalidValueError("CAN interface or channel not defined.");
    }
    start();
}

TestPointCan::~TestPointCan() {
    try {
        stop();
    } catch (...) {
        // The link is already gone; there is nothing left to release.
    }
}

void TestPointCan::_take_settings(const std::optional<std::string>& config_dir) {
    const CanConfigLoader loader(config_dir);
    const std::string system = operating_system_name();
    if (const auto& settings = loader.get_can_config()) {
        AdapterSettings found = settings_for_system(*settings, system);
        _interface = std::move(found.interface);
        _channel = std::move(found.channel);
    }
}

void TestPointCan::start() {
    stop();
    if (!_interface || !_channel) {
        throw InvalidValueError("CAN interface or channel not defined.");
    }
    auto ca = std::make_shared<j1939::ControllerApplication>(HOST_NAME, PREFERABLE_ADDRESS);
    auto ecu = std::make_shared<j1939::Ecu>();
    {
        std::scoped_lock lock(_lifecycle_lock);
        _ca = ca;
        _ecu = ecu;
    }
    _heard->clear();
    // Set before connecting, so that the frames of the claim are seen too.
    ecu->observe_frames([heard = _heard](const j1939::CanId& id, std::span<const std::uint8_t> data, double timestamp) {
        heard->on_frame(id, data, timestamp);
    });
    try {
        ecu->connect(traced(can::open_bus(*_interface, *_channel, CAN_BITRATE)));
        ecu->add_ca(ca);
        ca->subscribe([buffer = _rx_msg](const j1939::Message& message) { _ca_receive(*buffer, message); });
        ca->start();
        _claim_wait == ClaimWait::EVENT ? _await_claim() : _wait_for_claim();
    } catch (...) {
        // The caller never gets a node that failed to start: release it here.
        try {
            stop();
        } catch (...) {
        }
        throw;
    }
}

// A link that fails meanwhile (the adapter pulled, or refusing to open the
// channel) ends the wait with its error: the claim could still be taken as
// held, and the caller would get a node that can never talk.
void TestPointCan::_wait_for_claim() const {
    const auto ca = _application();
    std::shared_ptr<j1939::Ecu> ecu;
    {
        std::scoped_lock lock(_lifecycle_lock);
        ecu = _ecu;
    }
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (const auto failure = ecu ? ecu->link_failure() : nullptr) {
            std::rethrow_exception(failure);
        }
        if (ca && ca->state() == j1939::CaState::NORMAL) {
            // From now on a failure of any older link is not this node's.
            can::adopt_link(ecu ? ecu->link_id() : 0);
            _ask_who_is_there(*ca);
            return;
        }
        std::this_thread::sleep_for(CLAIM_POLL_INTERVAL);
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(ADDRESS_CLAIMED_TIMEOUT_S)) {
            _claim_timed_out();
        }
    }
}

void TestPointCan::stop() {
    std::scoped_lock serial(_stop_lock);
    std::shared_ptr<j1939::ControllerApplication> ca;
    std::shared_ptr<j1939::Ecu> ecu;
    {
        std::scoped_lock lock(_lifecycle_lock);
        ca = std::exchange(_ca, nullptr);
        ecu = std::exchange(_ecu, nullptr);
    }
    std::exception_ptr failure;
    if (ca) {
        try {
            ca->finish_transfers(TRANSFERS_FINISH_BOUND);
            ca->stop();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (ecu) {
        ecu->disconnect();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Every node answers a Request for Address Claimed with its claim (one that
// lost its contest with Cannot Claim), so the table of heard nodes knows the
// silent ones too: a controller at another address, or one that does not
// answer, is named when an exchange fails. A failure here is the link's, and
// the exchanges will meet it.
void TestPointCan::_ask_who_is_there(j1939::ControllerApplication& ca) {
    try {
        ca.send_request(j1939::PGN_ADDRESS_CLAIMED, j1939::GLOBAL_ADDRESS);
    } catch (const std::exception&) {
    }
}

std::shared_ptr<j1939::ControllerApplication> TestPointCan::_application() const {
    std::scoped_lock lock(_lifecycle_lock);
    return _ca;
}

void TestPointCan::_ca_receive(RxMessageBuffer& buffer, const j1939::Message& message) {
    buffer.append(RxCanMessage{message.timestamp, message.pgn, message.data, message.source});
}

std::vector<RxCanMessage> TestPointCan::get_rx_messages() const { return _rx_msg->all(); }

std::vector<RxCanMessage> TestPointCan::get_rx_messages_within_time_range(double t_start, double t_end) const {
    return _rx_msg->select(std::nullopt, t_start, t_end);
}

std::vector<RxCanMessage> TestPointCan::get_rx_messages_with_broadcast_pgn(std::uint32_t pgn) const {
    return _rx_msg->with_pgn(pgn);
}

std::vector<RxCanMessage> TestPointCan::get_rx_messages_with_broadcast_pgn_within_time_range(std::uint32_t pgn,
                                                                                             double t_start,
                                                                                             double t_end) const {
    return _rx_msg->select(pgn, t_start, t_end);
}

std::vector<RxCanMessage> TestPointCan::get_rx_messages_after(RxCursor& cursor) const {
    return _rx_msg->take_after(cursor);
}

void TestPointCan::clear_rx_messages() { _rx_msg->clear(); }

const j1939::Name& TestPointCan::host_name() { return HOST_NAME; }

std::uint64_t TestPointCan::adapter_refusals() const {
    std::scoped_lock lock(_lifecycle_lock);
    return _ecu ? _ecu->refused_frames() : 0;
}

bool TestPointCan::link_failed() const {
    std::scoped_lock lock(_lifecycle_lock);
    return _ecu && _ecu->link_failure() != nullptr;
}

bool TestPointCan::address_lost() const {
    const auto ca = _application();
    return ca && ca->state() == j1939::CaState::CANNOT_CLAIM;
}

void TestPointCan::send_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t priority) {
    const auto ca = _application();
    if (!ca) {
        throw NotInitialisedError("CAN is not initialized.");
    }
    // Bits above the data page take no part.
    const j1939::PgnFields group = j1939::PgnFields::of(pgn);
    ca->send_pgn(group.data_page, group.pdu_format, group.pdu_specific, priority, data);
}

void TestPointCan::send_p2p_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t dest_address,
                                    std::uint8_t priority) {
    j1939::PgnFields group = j1939::PgnFields::of(pgn);
    group.pdu_specific = dest_address;
    group.extended_data_page = 0;
    send_message(group.pgn(), data, priority);
}

void TestPointCan::send_pgn_request(std::uint64_t pgn, std::uint8_t dest) {
    const std::uint32_t requested = j1939::requestable_pgn(pgn);
    const auto ca = _application();
    if (!ca) {
        throw NotInitialisedError("CAN is not initialized.");
    }
    ca->send_request(requested, dest);
}

}  // namespace halvex::protocol
