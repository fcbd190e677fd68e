// The logo in the left panel: shrunk with Lanczos resampling to the physical
// pixels it covers on its screen, so it stays sharp at any scale, and shrunk
// further when the window is too low for it.
#pragma once

#include <functional>

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QWidget>

namespace halvex::app {

// The logo file as decoded, and a copy already shrunk for the screen the
// window opens on, made off the GUI thread.
struct LogoImages {
    QImage source;
    QImage prepared;
};

class LogoView final : public QWidget {
public:
    // box: the largest logical size the logo may take. Only the prepared copy
    // is kept; load_source decodes the file again for a screen that needs
    // more pixels than it has.
    LogoView(LogoImages images, QSize box, std::function<QImage()> load_source, QWidget* parent);

    // The logical size the logo takes when nothing limits it: it fits box and
    // is never larger than the source is in physical pixels.
    [[nodiscard]] QSize natural_size() const;
    // How high the logo may be drawn; the layout shrinks it from there.
    void set_height_limit(int height_px);
    [[nodiscard]] int height_limit() const { return _height_limit; }
    // The logical size the logo is drawn at within the widget's current size.
    [[nodiscard]] QSize drawn_size() const;
    // The size in physical pixels of the bitmap last drawn.
    [[nodiscard]] QSize drawn_pixels() const { return _drawn.size(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QSize _box_pixels() const;
    void _prepare_for_screen();
    void _draw_at(QSize physical);

    std::function<QImage()> _load_source;
    QSize _source_size;
    // The logo at natural_size() in physical pixels of the screen it was made for.
    QImage _prepared;
    QPixmap _drawn;
    QSize _box;
    int _height_limit;
};

}  // namespace halvex::app
