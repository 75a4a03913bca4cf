// Drawn phones in the phones grid: the grid paints hundreds of them, each with its decoded
// picture, so one paint of a 96-wide artwork should stay within 0.2 ms. Decoding a phone's
// 1080 × 2400 picture shrunk to 540 px wide runs off the UI thread; its cost is reported.
#include "widgets/artwork_pictures.h"
#include "widgets/device_artwork.h"

#include "busy_screen.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QByteArray encoded(const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    busyScreen().save(&buffer, format, 85);
    return bytes;
}

// `cached`: as views paint (a rendering kept per look); otherwise every layer drawn afresh, as
// the first paint of a new look does.
void paintArtwork(benchmark::State& state, DeviceArtwork::Inputs inputs, qreal dpr, bool cached = true) {
    const QImage picture = inputs.picture ? ArtworkPictures::decode(*inputs.picture) : QImage();
    QImage target((QSizeF(inputs.width + 40, inputs.height + 40) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        QPainter p(&target);
        DeviceArtwork::paintShadow(p, QRectF(20, 20, 0, 0), inputs);
        if (cached) DeviceArtwork::paintCached(p, QRectF(20, 20, 0, 0), inputs, inputs.picture ? &picture : nullptr);
        else DeviceArtwork::paint(p, QRectF(20, 20, 0, 0), inputs, inputs.picture ? &picture : nullptr);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

const qreal width = 96;

void BM_PaintWithPicture(benchmark::State& state) {
    paintArtwork(state, {.width = width, .height = DeviceArtwork::outlineHeightFor(width), .picture = encoded("JPEG"),
                         .dimmed = false},
                 qreal(state.range(0)));
}
BENCHMARK(BM_PaintWithPicture)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaintWithPictureDimmed(benchmark::State& state) {
    paintArtwork(state, {.width = width, .height = DeviceArtwork::outlineHeightFor(width), .picture = encoded("JPEG"),
                         .dimmed = true},
                 1);
}
BENCHMARK(BM_PaintWithPictureDimmed)->Unit(benchmark::kMicrosecond);

void BM_FirstPaintWithPicture(benchmark::State& state) {
    paintArtwork(state, {.width = width, .height = DeviceArtwork::outlineHeightFor(width), .picture = encoded("JPEG"),
                         .dimmed = false},
                 qreal(state.range(0)), false);
}
BENCHMARK(BM_FirstPaintWithPicture)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaintDrawnScreen(benchmark::State& state) {
    paintArtwork(state, {.width = width, .height = DeviceArtwork::outlineHeightFor(width), .detail = ArtworkDetail::clockAndDots,
                         .tier = ArtworkTier(ArtworkTier::Value(state.range(0)))},
                 1);
}
BENCHMARK(BM_PaintDrawnScreen)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state, const char* format) {
    const QByteArray bytes = encoded(format);
    state.SetLabel(QStringLiteral("%1 KB").arg(bytes.size() / 1024).toStdString());
    for (auto _ : state) benchmark::DoNotOptimize(ArtworkPictures::decode(bytes));
}
BENCHMARK_CAPTURE(BM_Decode, jpeg, "JPEG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, png, "PNG")->Unit(benchmark::kMillisecond);

}  // namespace
