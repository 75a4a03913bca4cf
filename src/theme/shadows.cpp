/*
 * Paints soft box shadows from cached images. For each shadow, paint works out a margin for the
 * blur and asks shadowImage for a picture, which on a cache miss is drawn as a rounded rectangle
 * in alpha, blurred and then tinted. The same margin places the shape inside the image and shifts
 * the image back when it is drawn, so the two must agree.
 */
#include "theme/shadows.h"

#include "theme/app_colors.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The blur radius of a box shadow is a Gaussian of this sigma.
qreal sigmaOf(qreal blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

// One pass of a box blur over the alpha bytes, along rows (or columns).
void boxBlur(uchar* data, int width, int height, int stride, int radius, bool alongRows) {
    // A radius of 0 would average each pixel with itself, so the pass is skipped.
    if (radius < 1) return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : stride;
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* start = alongRows ? data + l * stride : data + l;
        // The line is copied because the results overwrite the bytes that later sums still need.
        for (int i = 0; i < length; ++i) line[size_t(i)] = start[i * step];
        int sum = 0;
        // Pixels beyond the ends count as 0 but the divisor stays the full window, so alpha fades
        // out at the image's edge.
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            start[i * step] = uchar(sum / window);
            // Sliding the window drops one pixel and adds one, so the cost does not grow with the
            // radius. At radius 1, moving from i = 4 to 5 drops pixel 3 and adds pixel 6.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < length) sum += line[size_t(in)];
        }
    }
}

// Three box blurs approximate a Gaussian closely enough for a soft shadow.
void gaussianBlur(QImage& alpha, qreal sigma) {
    // Solves for the box width whose three passes together have the variance sigma squared. A blur
    // radius of 10 at scale 1 gives sigma 6.27, a root of 12.59, rounded to 12 after the
    // subtraction, so radius 6 and a 13-pixel window.
    const int radius = std::max(0, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha.bits(), alpha.width(), alpha.height(), int(alpha.bytesPerLine()), radius, true);
        boxBlur(alpha.bits(), alpha.width(), alpha.height(), int(alpha.bytesPerLine()), radius, false);
    }
}

// All lengths are in quarter pixels; sigma holds the blur radius, not the derived sigma. The
// margin needs no field because it follows from blur and spread.
struct ShadowKey {
    int width, height, radius, sigma, spread, dpr;
    QRgb color;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.width, k.height, k.radius, k.sigma, k.spread, k.dpr, k.color);
}

// Shadows repaint with every frame of a press animation: keep the blurred images.
QCache<ShadowKey, QImage>& cache() {
    // The limit is in bytes, matching the cost given at insertion: 8 MiB of pixels.
    static QCache<ShadowKey, QImage> images(8 * 1024 * 1024);
    return images;
}

QImage shadowImage(const QSizeF& box, qreal radius, const BoxShadow& shadow, qreal dpr, qreal margin) {
    // Keys in 1/4 px so that a press animation reuses a handful of images, not hundreds.
    const ShadowKey key{int(box.width() * 4), int(box.height() * 4), int(radius * 4), int(shadow.blurRadius * 4),
                        int(shadow.spread * 4), int(dpr * 4), shadow.color.rgba()};
    if (const QImage* hit = cache().object(key)) return *hit;

    const QSize pixels((QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize());
    QImage alpha(pixels.expandedTo(QSize(1, 1)), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The painter must end with this block, before the blur writes to the same bytes.
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath shape;
        const QRectF rect(margin - shadow.spread, margin - shadow.spread, box.width() + 2 * shadow.spread,
                          box.height() + 2 * shadow.spread);
        shape.addRoundedRect(rect, radius + shadow.spread, radius + shadow.spread);
        p.fillPath(shape, Qt::black);
    }
    // The blur works on device pixels, so the logical sigma is scaled as well.
    gaussianBlur(alpha, sigmaOf(shadow.blurRadius) * dpr);

    auto* image = new QImage(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    {
        QPainter p(image);
        p.drawImage(0, 0, alpha);
        // SourceIn keeps the blurred alpha as a mask and replaces the black with the shadow's
        // colour, multiplying the two opacities.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image->rect(), shadow.color);
    }
    // Set only after painting, which worked in raw pixels; from here on the image draws at its
    // logical size.
    image->setDevicePixelRatio(dpr);
    const QImage result = *image;   // shared data: cheap, and valid even when too big to cache
    // The cache takes ownership and may delete the image at once, so it must not be used after
    // this.
    cache().insert(key, image, qsizetype(image->sizeInBytes()));
    return result;
}

}  // namespace

QColor Shadows::ink(qreal factor) { return AppColors::withAlpha(Qt::black, factor * AppColors::shadowStrength()); }

QList<BoxShadow> Shadows::toast() { return {{ink(0.40), {0, 12}, 32, 0}}; }
QList<BoxShadow> Shadows::card() { return {{ink(0.35), {0, 10}, 28, 0}}; }
QList<BoxShadow> Shadows::sheet() { return {{ink(0.45), {0, -12}, 40, 0}}; }
QList<BoxShadow> Shadows::control() { return {{ink(0.20), {0, 3}, 10, 0}}; }
QList<BoxShadow> Shadows::orb() { return {{ink(0.40), {0, 8}, 24, 0}}; }

// The larger offset axis is added on every side. For toast, 3 * 18.98 + 0 + 12 = 68.93, rounded up
// to 69.
qreal Shadows::extent(const QList<BoxShadow>& shadows) {
    qreal reach = 0;
    for (const auto& s : shadows)
        reach = std::max(reach, 3 * sigmaOf(s.blurRadius) + s.spread + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    return std::ceil(reach);
}

void Shadows::paint(QPainter& painter, const QList<BoxShadow>& shadows, const QRectF& box, qreal radius) {
    if (box.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto& shadow : shadows) {
        if (shadow.color.alpha() == 0) continue;
        const qreal margin = std::ceil(3 * sigmaOf(shadow.blurRadius) + std::max<qreal>(0, shadow.spread));
        const QImage image = shadowImage(box.size(), radius, shadow, dpr, margin);
        painter.drawImage(box.topLeft() + shadow.offset - QPointF(margin, margin), image);
    }
}
