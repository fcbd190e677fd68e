/*
 * Builds the bus by handing AdapterBus its names and a factory for SlcanPortSession objects. Bus
 * and sessions share one SlcanTallies: a session writes the counts, and the bus's getters read
 * them.
 */
#include "can/drivers/slcan_bus.hpp"

#include "can/codec/slcan_codec.hpp"
#include "can/drivers/slcan_port_session.hpp"

namespace halvex::can {
namespace {

// Throws InvalidValueError for a bit rate without an SLCAN code.
std::string startup_commands(std::uint32_t bitrate) {
    return slcan::close_command() + slcan::bitrate_command(bitrate) + slcan::open_command();
}

}  // namespace

std::unique_ptr<SlcanBus> SlcanBus::open(const std::string& channel, std::uint32_t bitrate) {
    return std::unique_ptr<SlcanBus>(new SlcanBus(std::make_shared<SlcanTallies>(), channel, bitrate));
}

// startup_commands() runs while the factory is being built, so a bad bit rate throws before
// AdapterBus is constructed. The base is initialised first, so the factory copies tallies before
// _tallies takes it.
SlcanBus::SlcanBus(std::shared_ptr<SlcanTallies> tallies, const std::string& channel, std::uint32_t bitrate)
    : AdapterBus(
          {"SLCAN bus on '" + channel + "'", SLCAN_THREAD_NAME, "SLCAN port thread"},
          [port = SlcanPort{channel, bitrate, startup_commands(bitrate)}, tallies](std::shared_ptr<AdapterLink> link) {
              return std::make_unique<SlcanPortSession>(std::move(link), port, tallies);
          }),
      _tallies(std::move(tallies)) {}

slcan::ReaderCounts SlcanBus::counts() const { return _tallies->replies.get(); }

std::uint64_t SlcanBus::refused_frames() const { return _tallies->refused_frames.load(std::memory_order_relaxed); }

}  // namespace halvex::can
