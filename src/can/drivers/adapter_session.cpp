#include "can/drivers/adapter_session.hpp"

#include <utility>

namespace halvex::can {

void AdapterSession::run() {
    if (!_link->failure()) {
        _loop.exec();
    }
    _link->detach();
    release();
    if (auto failure = _link->failure()) {
        std::rethrow_exception(failure);
    }
}

void AdapterSession::take_work_on(QObject* context) {
    _link->attach(
        context, [this] { drain(); }, [this] { close(); });
}

void AdapterSession::fail(std::exception_ptr failure) {
    _link->record_failure(std::move(failure));
    _loop.quit();
}

}  // namespace halvex::can
