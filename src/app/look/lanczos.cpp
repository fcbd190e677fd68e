/*
 * Resizes an image by turning it into float samples, filtering down its height, then across its
 * width, and rounding back to bytes. Both passes take their weights from filter_taps(), worked out
 * once per output row or column, so the inner loops only multiply and add. Samples stay
 * premultiplied and unclamped between the passes; image_of() alone brings them into range.
 */
#include "app/look/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace halvex::app {

namespace {

constexpr double LOBES = 3.0;
constexpr int CHANNELS = 4;

// Source samples and normalised weights that make one output sample.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Both lengths must be positive. Going from 100 samples to 50, the scale is 2 and the support 6:
// output 10 is centred at 21.0 and takes source samples 15 to 27. Sample 27 lies 3.25 lobes out,
// so its weight is zero; the range is rounded outwards and may hold such samples.
std::vector<Taps> filter_taps(int source_length, int target_length) {
    const double scale = static_cast<double>(source_length) / target_length;
    // Shrinking widens the filter so that detail too fine for the output is averaged out instead
    // of aliasing; enlarging keeps it at three source samples on either side.
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    std::vector<Taps> all(static_cast<std::size_t>(target_length));
    for (int i = 0; i < target_length; ++i) {
        const double centre = (i + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(source_length - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& taps = all[static_cast<std::size_t>(i)];
        taps.first = first;
        std::vector<double> weights;
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            weights.push_back(lanczos3((j + 0.5 - centre) / stretch));
            sum += weights.back();
        }
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value, also
        // near the borders where the range was cut short.
        for (const double weight : weights) {
            taps.weights.push_back(static_cast<float>(weight / sum));
        }
    }
    return all;
}

// Premultiplied RGBA samples, row after row.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;

    // The samples start at zero, which resampled_down() relies on when it adds into them.
    Plane(int w, int h)
        : width(w), height(h), samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * CHANNELS) {}
    float* row(int y) {
        return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * CHANNELS;
    }
    [[nodiscard]] const float* row(int y) const {
        return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * CHANNELS;
    }
};

Plane plane_of(const QImage& image) {
    // This format fixes the byte order as R, G, B, A on every platform, so alpha is at index 3,
    // where image_of() looks for it.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    Plane plane(rgba.width(), rgba.height());
    for (int y = 0; y < plane.height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        std::copy(line, line + static_cast<std::ptrdiff_t>(plane.width) * CHANNELS, plane.row(y));
    }
    return plane;
}

Plane resampled_across(const Plane& source, int width) {
    const std::vector<Taps> taps = filter_taps(source.width, width);
    Plane target(width, source.height);
    for (int y = 0; y < source.height; ++y) {
        const float* in = source.row(y);
        float* out = target.row(y);
        for (int x = 0; x < width; ++x) {
            const Taps& tap = taps[static_cast<std::size_t>(x)];
            float sum[CHANNELS] = {};
            const float* pixel = in + static_cast<std::ptrdiff_t>(tap.first) * CHANNELS;
            for (const float weight : tap.weights) {
                for (int c = 0; c < CHANNELS; ++c) {
                    sum[c] += weight * pixel[c];
                }
                pixel += CHANNELS;
            }
            std::copy(sum, sum + CHANNELS, out + static_cast<std::ptrdiff_t>(x) * CHANNELS);
        }
    }
    return target;
}

// Whole rows at a time, which the compiler turns into vector arithmetic.
Plane resampled_down(const Plane& source, int height) {
    const std::vector<Taps> taps = filter_taps(source.height, height);
    Plane target(source.width, height);
    const std::size_t row_length = static_cast<std::size_t>(source.width) * CHANNELS;
    for (int y = 0; y < height; ++y) {
        const Taps& tap = taps[static_cast<std::size_t>(y)];
        float* out = target.row(y);
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
            const float weight = tap.weights[k];
            const float* in = source.row(tap.first + static_cast<int>(k));
            for (std::size_t i = 0; i < row_length; ++i) {
                out[i] += weight * in[i];
            }
        }
    }
    return target;
}

uchar to_byte(float value, float ceiling) { return static_cast<uchar>(std::lround(std::clamp(value, 0.0F, ceiling))); }

// The filter rings past the input's range: clamp, and keep every colour
// sample within its alpha as premultiplied pixels require.
QImage image_of(const Plane& plane) {
    QImage image(plane.width, plane.height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < plane.height; ++y) {
        uchar* line = image.scanLine(y);
        const float* samples = plane.row(y);
        for (int x = 0; x < plane.width; ++x) {
            const float* pixel = samples + static_cast<std::ptrdiff_t>(x) * CHANNELS;
            // Alpha is rounded first because it is the ceiling for the colours: with alpha 100.4
            // and red 103.2, both are stored as 100.
            const uchar alpha = to_byte(pixel[3], 255.0F);
            for (int c = 0; c < 3; ++c) {
                line[x * CHANNELS + c] = to_byte(pixel[c], alpha);
            }
            line[x * CHANNELS + 3] = alpha;
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

double lanczos3(double x) {
    x = std::abs(x);
    // The formula below would divide zero by zero here; its limit is 1.
    if (x < 1e-12) {
        return 1.0;
    }
    if (x >= LOBES) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

QSize shrunk_to_fit(QSize image, QSize box) {
    // Returned as it is, since the scale below divides by both sides.
    if (image.isEmpty()) {
        return image;
    }
    // One scale for both sides keeps the aspect ratio: 400 x 100 in a 200 x 200 box gives 0.5 and
    // so 200 x 50. A side that would round to 0 becomes 1, so a box of zero width still yields 1 x
    // 1.
    const double scale = std::min(
        {1.0, static_cast<double>(box.width()) / image.width(), static_cast<double>(box.height()) / image.height()});
    return {std::max(1, static_cast<int>(std::lround(image.width() * scale))),
            std::max(1, static_cast<int>(std::lround(image.height() * scale)))};
}

QImage lanczos_resize(const QImage& image, QSize size) {
    // This also keeps zero lengths away from filter_taps().
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    // Rows first: that pass runs on whole rows and leaves fewer for the other.
    return image_of(resampled_across(resampled_down(plane_of(image), size.height()), size.width()));
}

}  // namespace halvex::app
