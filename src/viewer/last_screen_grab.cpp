/*
 * Turns a video frame into PNG bytes on a worker thread, leaving out uniform pictures and
 * shrinking large ones.
 */
#include "viewer/last_screen_grab.h"

#include "viewer/viewer_screen.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

LastScreenGrab encode(QImage frame, int longest) {
    // blank() below reads raw bytes, so other depths become 32-bit first. A null frame stays null
    // and is reported next.
    if (frame.depth() != 32) frame = frame.convertToFormat(QImage::Format_RGB32);
    if (frame.isNull()) return {std::nullopt, QStringLiteral("the picture could not be read")};
    if (ViewerScreen::blank(QByteArrayView(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()))) return {};
    // Only ever shrinks: with `longest` 1600, a 1080 by 2400 frame becomes 720 by 1600.
    if (longest > 0 && std::max(frame.width(), frame.height()) > longest)
        frame = frame.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!frame.save(&buffer, "PNG")) return {std::nullopt, QStringLiteral("PNG encoding failed")};
    return {bytes, {}};
}

}  // namespace

QCoro::Task<LastScreenGrab> grabLastScreen(QImage frame, int longest) {
    co_return co_await QtConcurrent::run(encode, std::move(frame), longest);
}
