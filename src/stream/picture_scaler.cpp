#include "stream/picture_scaler.h"

#include <QPainter>
#include <QThread>

#include <algorithm>

namespace {

// Three bands halve the time of one on a machine of four or more processors; more bring
// little, as the handing out and the joining start to count.
constexpr int mostBands = 3;
// The canvases in flight at most: the one shown, the one waiting for the Qt thread, the one
// being drawn.
constexpr qsizetype keptCanvases = 3;

// Rows [top, bottom) of an RGB32 picture of `size` at `pixels`, as `picture` stretched over the
// whole of it gives them.
void drawBand(const QImage& picture, uchar* pixels, qsizetype stride, QSize size, int top, int bottom) {
    QImage band(pixels + top * stride, size.width(), bottom - top, stride, QImage::Format_RGB32);
    QPainter painter(&band);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, -top);
    painter.drawImage(QRect(QPoint(), size), picture);
}

}  // namespace

PictureScaler::PictureScaler() : bands_(std::clamp(QThread::idealThreadCount() - 1, 1, mostBands)) {
    helpers_.setMaxThreadCount(std::max(1, bands_ - 1));
}

PictureScaler::~PictureScaler() { helpers_.waitForDone(); }

// Taken out of the list while drawn into, so that writing to it copies nothing.
QImage PictureScaler::canvas(QSize size) {
    for (qsizetype i = 0; i < canvases_.size(); ++i) {
        if (canvases_[i].size() == size && canvases_[i].isDetached()) return canvases_.takeAt(i);
    }
    if (canvases_.size() >= keptCanvases) canvases_.removeFirst();
    return QImage(size, QImage::Format_RGB32);
}

QImage PictureScaler::scale(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return {};
    QImage target = canvas(size);
    uchar* pixels = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const int bands = std::min(bands_, size.height());
    {
        std::lock_guard lock(bandsMutex_);
        bandsLeft_ = bands - 1;
    }
    for (int band = 1; band < bands; ++band) {
        helpers_.start([&, band] {
            drawBand(picture, pixels, stride, size, size.height() * band / bands, size.height() * (band + 1) / bands);
            std::lock_guard lock(bandsMutex_);
            if (--bandsLeft_ == 0) bandsDrawn_.notify_one();
        });
    }
    drawBand(picture, pixels, stride, size, 0, size.height() / bands);
    std::unique_lock lock(bandsMutex_);
    bandsDrawn_.wait(lock, [this] { return bandsLeft_ == 0; });
    canvases_.append(target);
    return target;
}
