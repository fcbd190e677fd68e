/*
 * Builds an adapter bus whose session names its step on the link, then waits on the gate's future
 * before it takes up work. The session shares ownership of the gate, so an opening already given
 * up on can still wait there and set the released flag later. The bus hands its base a factory for
 * the session together with the bound on opening.
 */
#include "can/blocking_open_bus.hpp"

#include <QObject>

#include "can/bus/bus_registry.hpp"
#include "can/drivers/adapter_session.hpp"

namespace halvex::can::test {
namespace {

class BlockingOpenSession final : public AdapterSession {
public:
    BlockingOpenSession(std::shared_ptr<AdapterLink> link, std::shared_ptr<OpeningGate> gate)
        : AdapterSession(std::move(link)), _gate(std::move(gate)) {}

    std::exception_ptr open() override {
        // Set before the wait, since the error for an opening given up on names this step.
        link().set_open_step(BLOCKING_OPEN_STEP);
        _gate->opened.wait();
        take_work_on(&_device);
        return nullptr;
    }

private:
    void drain() override { (void)link().take_outgoing(); }
    void close() override { end_run(); }
    void release() override { _gate->released = true; }

    std::shared_ptr<OpeningGate> _gate;
    QObject _device;
};

}  // namespace

BlockingOpenBus::BlockingOpenBus(const std::shared_ptr<OpeningGate>& gate, const std::string& channel,
                                 std::chrono::milliseconds open_bound)
    : AdapterBus(
          {"test bus on '" + channel + "'", "can-test-io", "test bus thread"},
          [gate](std::shared_ptr<AdapterLink> link) {
              return std::make_unique<BlockingOpenSession>(std::move(link), gate);
          },
          open_bound) {}

void register_blocking_kind(const std::string& kind, std::chrono::milliseconds open_bound) {
    register_bus_kind(kind, [open_bound](const std::string& channel, std::uint32_t) -> std::unique_ptr<Bus> {
        // Each bus gets a gate that nobody outside it holds, so nothing can call let_open and end
        // the wait.
        return std::make_unique<BlockingOpenBus>(std::make_shared<OpeningGate>(), channel, open_bound);
    });
}

}  // namespace halvex::can::test
