/*
 * Builds an icon whose engine holds just a path and the file's size, and decodes the PNG anew for
 * each request. file_icon() first checks that the file can be read and gives a null icon if not;
 * otherwise the QIcon takes ownership of the engine. Painting goes through pixmap(), which asks
 * actualSize() what size to decode to.
 */
#include "app/look/file_icon.hpp"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include "app/look/assets.hpp"
#include "app/platform/native_path.hpp"

namespace halvex::app {

namespace {

class FileIconEngine final : public QIconEngine {
public:
    FileIconEngine(QString path, QSize file_size) : _path(std::move(path)), _file_size(file_size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImageReader reader(_path);
        read_as_png_only(reader);
        const QSize fitting = actualSize(size, mode, state);
        if (fitting != _file_size) {
            reader.setScaledSize(fitting);
        }
        // If the file has gone or become unreadable since the icon was made, this is a null
        // pixmap.
        return QPixmap::fromImage(reader.read());
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // A 256 x 256 file stays 256 x 256 when 300 x 300 is asked for, and becomes 32 x 32 for 64
        // x 32.
        return _file_size.boundedTo(size) == _file_size ? _file_size : _file_size.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {_file_size}; }
    [[nodiscard]] QIconEngine* clone() const override { return new FileIconEngine(_path, _file_size); }
    [[nodiscard]] QString key() const override { return QStringLiteral("halvex-file-icon"); }

private:
    QString _path;
    QSize _file_size;
};

}  // namespace

QIcon file_icon(const std::filesystem::path& path) {
    const QString text = path_text(path);
    QImageReader reader(text);
    read_as_png_only(reader);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        return {};
    }
    return QIcon(new FileIconEngine(text, size));
}

}  // namespace halvex::app
