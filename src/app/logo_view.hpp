// The logo in the left panel: shrunk with Lanczos resampling to the physical
// pixels it covers on its screen, so it stays sharp at any scale, and shrunk
// further when the window is too low for it.
#pragma once

#include <QImage>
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
    // box: the largest logical size the logo may take.
    LogoView(LogoImages images, QSize box, QWidget* parent);

    // The logical size the logo takes when nothing limits it: it fits box and
    // is never larger than the source is in physical pixels.
    [[nodiscard]] QSize natural_size() const;
    // How high the logo may be drawn; the layout shrinks it from there.
    void set_height_limit(int height_px);
    [[nodiscard]] int height_limit() const { return _height_limit; }
    // The logical size the logo is drawn at within the widget's current size.
    [[nodiscard]] QSize drawn_size() const;
    // The bitmap last drawn, in physical pixels.
    [[nodiscard]] const QImage& drawn_image() const { return _drawn; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double _ratio() const;
    void _prepare(QSize physical);

    QImage _source;
    QImage _drawn;
    QSize _box;
    int _height_limit;
};

}  // namespace halvex::app
