#include "app/logo_view.hpp"

#include <algorithm>
#include <cmath>

#include <QLayout>
#include <QPainter>

#include "app/lanczos.hpp"

namespace halvex::app {

namespace {

QSize physical_size(QSize logical, double ratio) {
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

QSize logical_size(QSize physical, double ratio) {
    return {static_cast<int>(std::floor(physical.width() / ratio)),
            static_cast<int>(std::floor(physical.height() / ratio))};
}

}  // namespace

LogoView::LogoView(LogoImages images, QSize box, QWidget* parent)
    : QWidget(parent),
      _source(std::move(images.source)),
      _drawn(std::move(images.prepared)),
      _box(box),
      _height_limit(box.height()) {}

double LogoView::_ratio() const { return devicePixelRatioF(); }

// Never enlarged: on a screen whose ratio makes the box larger than the
// source in physical pixels, the logo is drawn smaller instead.
QSize LogoView::natural_size() const {
    const double ratio = _ratio();
    return logical_size(shrunk_to_fit(_source.size(), physical_size(_box, ratio)), ratio);
}

void LogoView::set_height_limit(int height_px) {
    const int limit = std::clamp(height_px, 0, _box.height());
    if (limit != _height_limit) {
        _height_limit = limit;
        updateGeometry();
        // A new size hint invalidates only the nearest layout; the ones
        // above it must learn of it too.
        for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
            if (QLayout* layout = above->layout()) {
                layout->invalidate();
            }
        }
        update();
    }
}

QSize LogoView::drawn_size() const {
    const QSize natural = natural_size();
    return shrunk_to_fit(natural, QSize(std::min(width(), natural.width()), std::min(height(), _height_limit)));
}

QSize LogoView::sizeHint() const {
    const QSize natural = natural_size();
    return {natural.width(), std::min(natural.height(), _height_limit)};
}

// The grid shares out height by row weight without regard to size hints, so
// the limit is the minimum as well; the window sets it to what is left.
QSize LogoView::minimumSizeHint() const { return sizeHint(); }

void LogoView::_prepare(QSize physical) {
    if (_drawn.size() == physical) {
        return;
    }
    _drawn = physical == _source.size() ? _source : lanczos_resize(_source, physical);
}

void LogoView::paintEvent(QPaintEvent*) {
    const QSize logical = drawn_size();
    // Too small to show anything recognisable.
    if (logical.height() < 2 || _source.isNull()) {
        return;
    }
    const double ratio = _ratio();
    _prepare(shrunk_to_fit(_source.size(), physical_size(logical, ratio)));
    QPixmap pixmap = QPixmap::fromImage(_drawn);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(this);
    // Anchored bottom-left.
    const QSizeF shown = QSizeF(pixmap.size()) / ratio;
    painter.drawPixmap(QPointF(0, height() - shown.height()), pixmap);
}

}  // namespace halvex::app
