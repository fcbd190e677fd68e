// High-quality downscaling of images with a Lanczos-3 filter.
#pragma once

#include <QImage>
#include <QSize>

namespace halvex::app {

// The Lanczos window of three lobes: sinc(x) * sinc(x / 3) within |x| < 3.
double lanczos3(double x);

// The largest size of the same aspect ratio that fits within box, never
// larger than the image itself.
QSize shrunk_to_fit(QSize image, QSize box);

// The image resampled to size with a separable Lanczos-3 filter widened by
// the scale factor when shrinking. Works on premultiplied alpha so that
// transparent pixels lend no colour to their neighbours. The result is in
// Format_ARGB32_Premultiplied.
QImage lanczos_resize(const QImage& image, QSize size);

}  // namespace halvex::app
