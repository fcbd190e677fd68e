// While a command talks to the controller, what it will show must not be
// changed under it: a picker chosen, a point dragged or another port picked
// during READ would be overwritten by the answer, or left beside a connection
// to another port. The guard holds back the user's input to the widgets it
// watches (and everything inside them) while it is on; the rest of the window,
// the log pane and STOP included, stays usable. Nothing changes in the look:
// the busy cursor already says that the window is at work.
#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace halvex::app {

class CommandInputGuard final : public QObject {
public:
    explicit CommandInputGuard(QObject* parent = nullptr) : QObject(parent) {}

    void watch(QWidget* widget) { _watched.emplace_back(widget); }
    void set_active(bool active);
    [[nodiscard]] bool is_active() const noexcept { return _active; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    [[nodiscard]] bool watches(const QObject* receiver) const;

    std::vector<QPointer<QWidget>> _watched;
    bool _active = false;
};

}  // namespace halvex::app
