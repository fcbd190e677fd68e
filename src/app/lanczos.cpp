/*
 * Resizes images with a separable Lanczos filter and works out the size at which an image fits a
 * box. lanczos_resize unpacks the image into doubles, filters along x, filters that result along
 * y, and returns to bytes only at the end, so nothing is rounded or clamped between the passes.
 * Each pass asks filter_taps once for the weights of its columns or rows. Colours stay
 * premultiplied by alpha throughout, so transparent pixels do not bleed colour into their
 * neighbours.
 */
#include "app/lanczos.hpp"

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
    std::vector<double> weights;
};

// Shrinking 8 samples to 4 gives scale 2 and support 6: output 0 is centred at 1.0, between source
// samples 0 and 1, and takes samples 0 to 7. Both lengths must be positive.
std::vector<Taps> filter_taps(int source_length, int target_length) {
    const double scale = static_cast<double>(source_length) / target_length;
    // Shrinking widens the kernel so that no source sample is skipped; enlarging keeps it three
    // samples wide on each side.
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    std::vector<Taps> all(static_cast<std::size_t>(target_length));
    for (int i = 0; i < target_length; ++i) {
        const double centre = (i + 0.5) * scale;
        // Rounding outwards may add a sample beyond the support, which lanczos3 weights with zero.
        // The limits keep the window inside the source.
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(source_length - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& taps = all[static_cast<std::size_t>(i)];
        taps.first = first;
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double weight = lanczos3((j + 0.5 - centre) / stretch);
            taps.weights.push_back(weight);
            sum += weight;
        }
        // Weights that sum to 1 leave a flat area unchanged, also at the borders, where part of
        // the window is cut off.
        for (double& weight : taps.weights) {
            weight /= sum;
        }
    }
    return all;
}

// Plane of premultiplied RGBA samples as doubles, row by row.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> samples;
    double& at(int x, int y, int c) {
        return samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * CHANNELS + static_cast<std::size_t>(c)];
    }
};

Plane plane_of(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    Plane plane{rgba.width(), rgba.height(), {}};
    plane.samples.resize(static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height) * CHANNELS);
    for (int y = 0; y < plane.height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < plane.width; ++x) {
            for (int c = 0; c < CHANNELS; ++c) {
                plane.at(x, y, c) = line[x * CHANNELS + c];
            }
        }
    }
    return plane;
}

// Filters along x (horizontal) or y into a plane of the new length.
Plane resampled(Plane& source, int length, bool horizontal) {
    const std::vector<Taps> taps = filter_taps(horizontal ? source.width : source.height, length);
    Plane target{horizontal ? length : source.width, horizontal ? source.height : length, {}};
    target.samples.assign(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * CHANNELS, 0.0);
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            const Taps& tap = taps[static_cast<std::size_t>(horizontal ? x : y)];
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                // Stays within the source, because filter_taps has already cut the window at both
                // ends.
                const int s = tap.first + static_cast<int>(k);
                for (int c = 0; c < CHANNELS; ++c) {
                    target.at(x, y, c) += tap.weights[k] * (horizontal ? source.at(s, y, c) : source.at(x, s, c));
                }
            }
        }
    }
    return target;
}

// Clamping comes before the cast, as the filter can yield values below 0 or above 255; ceiling
// must not exceed 255.
uchar to_byte(double value, double ceiling) {
    return static_cast<uchar>(std::lround(std::clamp(value, 0.0, ceiling)));
}

// The filter rings past the input's range: clamp, and keep every colour
// sample within its alpha as premultiplied pixels require.
QImage image_of(Plane& plane) {
    QImage image(plane.width, plane.height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < plane.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < plane.width; ++x) {
            // Alpha is settled first because it is the ceiling for the colours: with alpha 100, a
            // colour of 103.7 becomes 100.
            const uchar alpha = to_byte(plane.at(x, y, 3), 255.0);
            for (int c = 0; c < 3; ++c) {
                line[x * CHANNELS + c] = to_byte(plane.at(x, y, c), alpha);
            }
            line[x * CHANNELS + 3] = alpha;
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// The product sinc(x) * sinc(x / 3), zero from 3 outwards. Between 1 and 2 it is negative, about
// -0.135 at 1.5, which sharpens edges and causes the ringing.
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

// Keeps the proportions and never enlarges: 400 x 200 in a 100 x 100 box has scale 0.25 and gives
// 100 x 50.
QSize shrunk_to_fit(QSize image, QSize box) {
    if (image.isEmpty()) {
        return image;
    }
    const double scale = std::min({1.0, static_cast<double>(box.width()) / image.width(),
                                   static_cast<double>(box.height()) / image.height()});
    // A very thin image would round to nothing: 1000 x 2 at scale 0.1 gives 100 x 1, not 100 x 0.
    return {std::max(1, static_cast<int>(std::lround(image.width() * scale))),
            std::max(1, static_cast<int>(std::lround(image.height() * scale)))};
}

QImage lanczos_resize(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    Plane source = plane_of(image);
    Plane across = resampled(source, size.width(), true);
    Plane result = resampled(across, size.height(), false);
    return image_of(result);
}

}  // namespace halvex::app
