/*
 * Paints an account's disc and decodes its photo on a worker thread. setPhoto hands the bytes to
 * decodeCovering, and a watcher brings the image back to the widget's thread, which alone touches
 * picture_ and asks for the repaint. generation_ ties each result to the photo that started it. In
 * painting, a picture wins over the shimmer, and the shimmer over the initials.
 */
#include "widgets/account_avatar.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/shimmer.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal initialsFactor = 0.34;   // of the size
constexpr int initialsWeight = 700;

// The first whole character of `word`: an astral one is two UTF-16 units.
QString initialCharacter(const QString& word) {
    return word.first(word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1);
}

}  // namespace

QImage decodeCovering(const QByteArray& bytes, int side) {
    if (side <= 0) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (const QSize full = reader.size(); full.isValid() && !full.isEmpty()) {
        // The larger ratio makes both sides reach the square: 400 × 200 for a side of 100 gives
        // max(0.25, 0.5) = 0.5, hence 200 × 100. Rounding up and the floor at `side` keep
        // floating-point error from leaving an edge one pixel short.
        const qreal scale = std::max(qreal(side) / full.width(), qreal(side) / full.height());
        reader.setScaledSize(QSize(std::max(side, int(std::ceil(full.width() * scale))),
                                   std::max(side, int(std::ceil(full.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // When the reader could not tell the size beforehand, no scaling was set, so a small picture
    // arrives at its own size and is enlarged here.
    if (image.width() < side || image.height() < side)
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The 200 × 100 picture is cut from x = 50, y = 0.
    const QRect middle((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return image.copy(middle).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString accountInitials(const QString& label) {
    static const QRegularExpression separators(QStringLiteral("[\\s@.]+"));
    QString letters;
    int taken = 0;
    for (const QString& part : label.split(separators, Qt::SkipEmptyParts)) {
        letters += initialCharacter(part);
        if (++taken == 2) break;
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters.toUpper();
}

AccountAvatar::AccountAvatar(const QString& initials, int size, bool loading, QWidget* parent)
    : QWidget(parent), initials_(initials), size_(size),
      skeleton_(new Shimmer(new SkeletonBlock(size, size, size / 2.0), this)) {
    setFixedSize(size, size);
    skeleton_->setGeometry(0, 0, size, size);
    setLoading(loading);
}

AccountAvatar::~AccountAvatar() = default;

void AccountAvatar::setInitials(const QString& initials) {
    if (initials == initials_) return;
    initials_ = initials;
    update();
}

void AccountAvatar::setLoading(bool loading) {
    loading_ = loading;
    refreshSkeleton();
    update();
}

bool AccountAvatar::showsSkeleton() const { return loading_ && picture_.isNull(); }

void AccountAvatar::refreshSkeleton() { skeleton_->setVisible(showsSkeleton()); }

void AccountAvatar::setPhoto(const std::optional<QByteArray>& bytes) {
    // Empty bytes count as no photo.
    const std::optional<QByteArray> given = bytes && !bytes->isEmpty() ? bytes : std::nullopt;
    // Called on every change of the state: the shared copy it holds answers without a byte compare.
    const bool sameCopy = given && photo_ && given->constData() == photo_->constData() && given->size() == photo_->size();
    if (sameCopy || given == photo_) return;
    photo_ = given;
    // Removing the photo bumps the number too, so a decode still running cannot bring the old
    // picture back.
    const quint64 generation = ++generation_;
    if (!photo_) {
        decoding_ = false;
        picture_ = QImage();
        refreshSkeleton();
        update();
        return;
    }
    decoding_ = true;
    // The ratio is captured with the request: the image is tagged with the one it was decoded for,
    // even if the widget's own changes meanwhile.
    const qreal ratio = std::max<qreal>(1, std::max(devicePixelRatioF(), qGuiApp ? qGuiApp->devicePixelRatio() : 1));
    const int side = int(std::ceil(size_ * ratio));
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, ratio] {
        watcher->deleteLater();
        // decoding_ is left alone here, since it now belongs to the later call.
        if (generation != generation_) return;   // another photo came meanwhile
        decoding_ = false;
        // An unreadable photo gives a null image, which replaces the previous picture and lets the
        // shimmer or the initials return.
        picture_ = watcher->result();
        picture_.setDevicePixelRatio(ratio);
        refreshSkeleton();
        update();
        emit photoDecoded();
    });
    // The future is set after the connection, so even a decode that ends at once is reported. The
    // worker gets its own copy of the bytes and never touches the widget.
    watcher->setFuture(QtConcurrent::run(decodeCovering, *photo_, side));
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    if (showsSkeleton()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, size_, size_);
    if (!picture_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.drawImage(circle, picture_);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::fill(AppColors::accent()));
    p.drawEllipse(circle);
    const AppTextStyle style =
        AppText::displayStyle(initialsWeight, size_ * initialsFactor, 1.0).withColor(&AppColors::onAccent);
    style.drawLine(p, circle, initials_, Qt::AlignCenter);
}
