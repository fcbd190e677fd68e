#include "app/look/logo_view.hpp"

#include <algorithm>
#include <cmath>

#include <QLayout>
#include <QPainter>

#include "app/look/lanczos.hpp"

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

QImage shrunk(const QImage& image, QSize size) { return size == image.size() ? image : lanczos_resize(image, size); }

}  // namespace

LogoView::LogoView(LogoImages images, QSize box, std::function<QImage()> load_source, QWidget* parent)
    : QWidget(parent),
      _load_source(std::move(load_source)),
      _source_size(images.source.size()),
      _prepared(std::move(images.prepared)),
      _box(box),
      _height_limit(box.height()) {}

// All the pixels the box can use on this screen, but never more than the
// source has: on a screen whose ratio asks for more, the logo is drawn
// smaller instead of enlarged.
QSize LogoView::_box_pixels() const { return shrunk_to_fit(_source_size, physical_size(_box, devicePixelRatioF())); }

QSize LogoView::natural_size() const { return logical_size(_box_pixels(), devicePixelRatioF()); }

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

// On another screen than the one the prepared copy was made for, it is made
// again from the file.
void LogoView::_prepare_for_screen() {
    const QSize needed = _box_pixels();
    if (_prepared.size() == needed || !_load_source) {
        return;
    }
    const QImage source = _load_source();
    if (!source.isNull()) {
        _prepared = shrunk(source, shrunk_to_fit(source.size(), needed));
    }
}

// Smaller than the prepared copy, the logo is shrunk from it: Lanczos from an
// image at least as large as the result loses nothing a shrink from the file
// would keep.
void LogoView::_draw_at(QSize physical) {
    if (_drawn.size() != physical) {
        _drawn = QPixmap::fromImage(shrunk(_prepared, physical));
    }
}

void LogoView::paintEvent(QPaintEvent*) {
    const QSize logical = drawn_size();
    if (logical.isEmpty()) {
        return;
    }
    const double ratio = devicePixelRatioF();
    _prepare_for_screen();
    if (_prepared.isNull()) {
        return;
    }
    _draw_at(shrunk_to_fit(_prepared.size(), physical_size(logical, ratio)));
    _drawn.setDevicePixelRatio(ratio);
    QPainter painter(this);
    // Anchored bottom-left.
    painter.drawPixmap(QPointF(0, height() - _drawn.height() / ratio), _drawn);
}

}  // namespace halvex::app
