// The window's icon read from its file on demand.
#include <fstream>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "app/look/file_icon.hpp"
#include "app/platform/native_path.hpp"
#include "support/temp_dir.hpp"

namespace halvex::app {
namespace {

// Each test gets a fresh fixture and so a directory of its own. The image's two colours show
// whether the pixels survive the way through the file.
class FileIconTest : public ::testing::Test {
protected:
    // A 40 x 20 image, left half red, right half blue.
    std::filesystem::path write_image() {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                image.setPixelColor(x, y, Qt::red);
            }
        }
        const std::filesystem::path path = _dir.file("icon.png");
        // EXPECT_TRUE, because the ASSERT macros return without a value and do not compile in a
        // function that returns a path.
        EXPECT_TRUE(image.save(path_text(path)));
        return path;
    }

    testing::TempDir _dir;
};

TEST_F(FileIconTest, OffersTheFilesSizeWithItsPixels) {
    const QIcon icon = file_icon(write_image());
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(40, 20)});
    const QImage shown = icon.pixmap(QSize(40, 20)).toImage();
    ASSERT_EQ(shown.size(), QSize(40, 20));
    // Columns 0 to 19 are red and 20 to 39 blue, so 5 and 35 lie well inside their halves.
    EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(35, 10), QColor(Qt::blue));
}

TEST_F(FileIconTest, ShrinksToFitASmallerSizeAndNeverGrows) {
    const QIcon icon = file_icon(write_image());
    struct Case {
        QSize asked;
        QSize given;
    };
    // The 2:1 shape is kept: 16 x 16 is limited by its width and gives 16 x 8, while 64 x 64
    // exceeds the file and gives its own 40 x 20.
    for (const Case& size_case : {Case{{16, 16}, {16, 8}}, Case{{20, 20}, {20, 10}}, Case{{64, 64}, {40, 20}}}) {
        SCOPED_TRACE(::testing::PrintToString(size_case.asked.width()));
        EXPECT_EQ(icon.actualSize(size_case.asked), size_case.given);
        EXPECT_EQ(icon.pixmap(size_case.asked).size(), size_case.given);
    }
}

TEST_F(FileIconTest, IsNullForAMissingFileOrOneThatIsNoImage) {
    EXPECT_TRUE(file_icon(_dir.file("missing.png")).isNull());
    const std::filesystem::path text = _dir.file("text.png");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // it is read.
    std::ofstream(text) << "not an image";
    EXPECT_TRUE(file_icon(text).isNull());
}

}  // namespace
}  // namespace halvex::app
