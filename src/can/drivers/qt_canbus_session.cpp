#include "can/drivers/qt_canbus_session.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QCanBus>
#include <QCanBusDeviceInfo>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <fmt/format.h>

#include "can/bus/wall_clock.hpp"
#include "can/drivers/qt_canbus_frames.hpp"
#include "can/drivers/virtualcan_server.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

constexpr int CLOSE_TIMEOUT_MS = 1000;
constexpr const char* VIRTUALCAN = "virtualcan";
// Qt 6.4's passthrucan plugin leaves its own I/O thread running after a
// failed open, and destroying the device then aborts the process.
constexpr const char* PASSTHRUCAN = "passthrucan";

std::string text_of(const QString& text) { return text.trimmed().toStdString(); }

// Devices that cannot be destroyed safely stay here, reachable, until the
// process ends.
void keep_forever(std::unique_ptr<QCanBusDevice> device) {
    static std::mutex mutex;
    static auto* kept = new std::vector<QCanBusDevice*>;
    std::scoped_lock lock(mutex);
    kept->push_back(device.release());
}

// Runs the thread's events until done() holds or the time is up.
template <typename Done>
void wait_for(QCanBusDevice& device, std::chrono::milliseconds timeout, Done done) {
    if (done()) {
        return;
    }
    QEventLoop waiting;
    const auto changed = QObject::connect(&device, &QCanBusDevice::stateChanged, &waiting, [&] {
        if (done()) {
            waiting.quit();
        }
    });
    QTimer::singleShot(timeout, &waiting, &QEventLoop::quit);
    waiting.exec();
    QObject::disconnect(changed);
}

}  // namespace

QtCanBusSession::QtCanBusSession(std::shared_ptr<AdapterLink> link, QtCanBusAdapter adapter,
                                 std::shared_ptr<SharedCounts<QtCanBusCounts>> counts)
    : AdapterSession(std::move(link)), _adapter(std::move(adapter)), _shared_counts(std::move(counts)) {}

QtCanBusSession::~QtCanBusSession() { QtCanBusSession::release(); }

std::exception_ptr QtCanBusSession::open() {
    if (auto error = open_device()) {
        return std::make_exception_ptr(CanError(*error));
    }
    return nullptr;
}

std::optional<std::string> QtCanBusSession::open_device() {
    link().set_open_step("creating the device");
    if (auto error = create_device()) {
        return *error + channels_hint();
    }
    link().set_open_step("setting the device up");
    configure();
    link().set_open_step("connecting the device");
    if (auto error = connect_device()) {
        release();
        return *error + channels_hint();
    }
    watch_device();
    take_work_on(_device.get());
    return std::nullopt;
}

std::optional<std::string> QtCanBusSession::create_device() {
    const QString kind = QString::fromStdString(_adapter.kind);
    const QString channel = QString::fromStdString(_adapter.channel);
    QString error;
    if (_adapter.kind == VIRTUALCAN) {
        _device = open_virtualcan_device(_adapter.channel, QThread::currentThread(), error);
    } else {
        _device.reset(QCanBus::instance()->createDevice(kind, channel, &error));
    }
    if (!_device) {
        return failure_text(error.isEmpty() ? std::string("the plugin offers no such device") : text_of(error));
    }
    // Some plugins (virtualcan) refuse a channel only through the device's error.
    if (_device->error() != QCanBusDevice::NoError) {
        std::string text = failure_text(text_of(_device->errorString()));
        _device.reset();
        return text;
    }
    return std::nullopt;
}

void QtCanBusSession::configure() {
    _device->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, QVariant(false));
    _device->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant::fromValue(_adapter.bitrate));
    if (_device->error() != QCanBusDevice::NoError) {
        // A SocketCAN interface gets its bit rate from the system (ip link),
        // which may not let us change it: the link still works at that rate.
        diagnostics_logger(CAN_DIAGNOSTICS)
            ->warn("CAN adapter {} did not take the bit rate {}: {}", _adapter.label(), _adapter.bitrate,
                   text_of(_device->errorString()));
    }
}

std::optional<std::string> QtCanBusSession::connect_device() {
    // A virtualcan device is already connecting.
    if (_device->state() == QCanBusDevice::UnconnectedState && !_device->connectDevice()) {
        return failure_text(text_of(_device->errorString()));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        link().open_deadline() - std::chrono::steady_clock::now() - CONNECT_MARGIN);
    const auto wait = std::clamp(left, std::chrono::milliseconds(0), CONNECT_TIMEOUT);
    wait_for(*_device, wait, [this] {
        const auto state = _device->state();
        return state == QCanBusDevice::ConnectedState || state == QCanBusDevice::UnconnectedState;
    });
    switch (_device->state()) {
        case QCanBusDevice::ConnectedState:
            _connected = true;
            return std::nullopt;
        case QCanBusDevice::UnconnectedState: {
            const std::string reason = text_of(_device->errorString());
            return failure_text(reason.empty() ? std::string("the device closed while connecting") : reason);
        }
        default:
            break;
    }
    std::string reason = fmt::format("it did not connect within {:.1f} s", std::chrono::duration<double>(wait).count());
    if (_adapter.kind == VIRTUALCAN) {
        reason += " (no virtual CAN server answers on that port; this process may host only the first port it opened)";
    }
    return failure_text(reason);
}

void QtCanBusSession::watch_device() {
    _watch = std::make_unique<QObject>();
    QObject::connect(_device.get(), &QCanBusDevice::framesReceived, _watch.get(), [this] { on_frames_received(); });
    QObject::connect(_device.get(), &QCanBusDevice::errorOccurred, _watch.get(),
                     [this](QCanBusDevice::CanBusError error) { on_error(error); });
    QObject::connect(_device.get(), &QCanBusDevice::stateChanged, _watch.get(),
                     [this](QCanBusDevice::CanBusDeviceState state) { on_state_changed(state); });
}

void QtCanBusSession::on_frames_received() {
    const double now = wall_clock_seconds();
    for (const QCanBusFrame& frame : _device->readAllFrames()) {
        if (auto accepted = accept_received(frame, now, _counts)) {
            // What was dropped before a frame is counted by the time the frame arrives.
            _shared_counts->update(_counts);
            link().deliver(*accepted);
        }
    }
    _shared_counts->update(_counts);
    // Plugins report frames one signal at a time within one read of their
    // own: pause, if at all, once that read is over.
    if (!_pause_posted) {
        _pause_posted = true;
        QTimer::singleShot(0, _watch.get(), [this] { pause_if_busy(); });
    }
}

// At full bus load a plugin may hand over each frame on its own, every half
// millisecond, and waking the thread for each costs far more than reading
// them. While frames keep coming in quick succession, a short pause lets the
// next read take several at once; a lone frame is read at once.
void QtCanBusSession::pause_if_busy() {
    _pause_posted = false;
    const auto now = std::chrono::steady_clock::now();
    const bool busy = now - _last_read < COALESCING_PAUSE;
    _last_read = now;
    if (busy) {
        std::this_thread::sleep_for(COALESCING_PAUSE);
    }
}

void QtCanBusSession::on_error(QCanBusDevice::CanBusError error) {
    if (error == QCanBusDevice::NoError) {
        return;
    }
    // Any error of a connected device means the link is no longer usable.
    fail_with(text_of(_device->errorString()));
}

void QtCanBusSession::on_state_changed(QCanBusDevice::CanBusDeviceState state) {
    if (state == QCanBusDevice::UnconnectedState && !link().closing()) {
        fail_with("the device disconnected");
    }
}

void QtCanBusSession::fail_with(const std::string& reason) {
    fail(std::make_exception_ptr(CanError(failure_text(reason))));
}

// A frame counts as written once the plugin has taken it: what becomes of it
// after that, the plugins report each in their own way, or not at all.
void QtCanBusSession::drain() {
    for (auto& outgoing : link().take_outgoing()) {
        if (!_device->writeFrame(to_qt_frame(outgoing.frame))) {
            const std::string reason = text_of(_device->errorString());
            fail_with("a frame could not be sent" + (reason.empty() ? "" : ": " + reason));
            return;
        }
        if (outgoing.written) {
            outgoing.written();
        }
    }
}

void QtCanBusSession::close() {
    drain();
    if (_device->framesToWrite() > 0) {
        _device->waitForFramesWritten(CLOSE_FLUSH_TIMEOUT_MS);
    }
    end_run();
}

void QtCanBusSession::release() {
    if (!_device) {
        return;
    }
    _watch.reset();
    if (_device->state() == QCanBusDevice::ConnectedState || _device->state() == QCanBusDevice::ConnectingState) {
        _device->disconnectDevice();
        wait_for(*_device, std::chrono::milliseconds(CLOSE_TIMEOUT_MS),
                 [this] { return _device->state() == QCanBusDevice::UnconnectedState; });
    }
    if (_adapter.kind == PASSTHRUCAN && !_connected) {
        keep_forever(std::move(_device));
        return;
    }
    _device.reset();
}

std::string QtCanBusSession::failure_text(const std::string& reason) const {
    const std::string doing = _connected ? "failed" : "could not be opened";
    const bool ends_sentence = !reason.empty() && reason.back() == '.';
    return "CAN adapter " + _adapter.label() + " " + doing + ": " + reason + (ends_sentence ? "" : ".");
}

// What a user can give instead, from the plugin's own list of channels.
std::string QtCanBusSession::channels_hint() const {
    link().set_open_step("listing the device's channels");
    const QString kind = QString::fromStdString(_adapter.kind);
    if (!QCanBus::instance()->plugins().contains(kind)) {
        return {};
    }
    std::string names;
    for (const QCanBusDeviceInfo& device : QCanBus::instance()->availableDevices(kind)) {
        names += (names.empty() ? "" : ", ") + device.name().toStdString();
    }
    if (names.empty()) {
        return " The " + _adapter.kind + " adapter kind reports no channels here.";
    }
    return " Channels it reports: " + names + ".";
}

}  // namespace halvex::can
