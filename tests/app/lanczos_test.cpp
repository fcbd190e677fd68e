/*
 * Checks the image shrinker from its parts up: the kernel's values, the size an image is fitted
 * to, then the resampled pixels. The resize tests use images whose result is known beforehand: one
 * flat colour, fine stripes, and a transparent half beside an opaque one.
 */
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "app/look/lanczos.hpp"

namespace halvex::app {
namespace {

TEST(Lanczos3, KernelIsOneAtZeroAndVanishesAtIntegersAndBeyondThreeLobes) {
    EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
    for (const double x : {1.0, 2.0, -1.0, -2.0, 3.0, 3.5, -4.0}) {
        EXPECT_NEAR(lanczos3(x), 0.0, 1e-12) << x;
    }
    EXPECT_LT(lanczos3(1.5), 0.0);  // the negative lobe that keeps edges sharp
    EXPECT_GT(lanczos3(0.5), 0.0);
}

TEST(ShrunkToFit, KeepsAspectAndNeverEnlarges) {
    struct Case {
        QSize image;
        QSize fitted;
    };
    // The tighter side sets the scale: 1000 x 100 shrinks by 0.48 to 480 x 48, and 300 x 300 by
    // 0.4 to 120 x 120. The last two fit already and keep their size.
    const Case cases[] = {{{960, 240}, {480, 120}},
                          {{1000, 100}, {480, 48}},
                          {{300, 300}, {120, 120}},
                          {{100, 50}, {100, 50}},
                          {{480, 120}, {480, 120}}};
    for (const Case& c : cases) {
        EXPECT_EQ(shrunk_to_fit(c.image, QSize(480, 120)), c.fitted) << c.image.width() << "x" << c.image.height();
    }
}

TEST(LanczosResize, UniformImageStaysUniform) {
    // 97 to 31 and 41 to 13 are no whole ratios, so the weights differ between target pixels;
    // unless they add up to one for each, the colour would drift.
    QImage image(97, 41, QImage::Format_ARGB32);
    image.fill(QColor(253, 202, 10));
    const QImage small = lanczos_resize(image, {31, 13});
    ASSERT_EQ(small.size(), QSize(31, 13));
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            ASSERT_EQ(small.pixelColor(x, y), QColor(253, 202, 10)) << x << "," << y;
        }
    }
}

TEST(LanczosResize, FineStripesAverageToGrey) {
    QImage image(64, 8, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(x, y, x % 2 == 0 ? Qt::black : Qt::white);
        }
    }
    const QImage small = lanczos_resize(image, {16, 2});
    // Each target column covers four source columns, two black and two white, which average to
    // 127.5.
    for (int x = 2; x < 14; ++x) {  // away from the edges
        EXPECT_NEAR(small.pixelColor(x, 1).red(), 128, 2) << x;
    }
}

// Transparent pixels carry a colour in the file but must lend none.
TEST(LanczosResize, TransparentPixelsDoNotBleed) {
    QImage image(40, 10, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(x, y, x < 20 ? QColor(255, 0, 0, 0) : QColor(0, 0, 255, 255));
        }
    }
    const QImage small = lanczos_resize(image, {10, 5}).convertToFormat(QImage::Format_ARGB32);
    // A target pixel on the border between the halves mixes both; averaging colour without regard
    // to alpha would turn it reddish.
    for (int x = 0; x < small.width(); ++x) {
        const QColor colour = small.pixelColor(x, 2);
        if (colour.alpha() > 0) {
            EXPECT_EQ(colour.red(), 0) << x;
        }
    }
    EXPECT_EQ(small.pixelColor(9, 2), QColor(0, 0, 255));
}

}  // namespace
}  // namespace halvex::app
