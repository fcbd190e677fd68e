#include "can/drivers/qt_canbus_bus.hpp"

#include <QCanBus>

#include "can/drivers/qt_canbus_session.hpp"

namespace halvex::can {

std::unique_ptr<QtCanBus> QtCanBus::open(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    return std::unique_ptr<QtCanBus>(
        new QtCanBus(std::make_shared<SharedCounts<QtCanBusCounts>>(), kind, channel, bitrate));
}

QtCanBus::QtCanBus(std::shared_ptr<SharedCounts<QtCanBusCounts>> counts, const std::string& kind,
                   const std::string& channel, std::uint32_t bitrate)
    : AdapterBus({"CAN bus on " + kind + " '" + channel + "'", QT_CANBUS_THREAD_NAME, "CAN device thread"},
                 [adapter = QtCanBusAdapter{kind, channel, bitrate}, counts](std::shared_ptr<AdapterLink> link) {
                     return std::make_unique<QtCanBusSession>(std::move(link), adapter, counts);
                 }),
      _counts(std::move(counts)) {}

QtCanBusCounts QtCanBus::counts() const { return _counts->get(); }

std::vector<std::string> qt_canbus_kinds() {
    std::vector<std::string> kinds;
    for (const QString& plugin : QCanBus::instance()->plugins()) {
        kinds.push_back(plugin.toStdString());
    }
    return kinds;
}

}  // namespace halvex::can
