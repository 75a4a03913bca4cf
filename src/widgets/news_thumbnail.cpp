/*
 * Paints a news post's picture at 16:9, with a drawn board standing in while there is none. The
 * picture starts from follow(), which construction, a width change and a theme rebuild call: it
 * picks the palette's address, resets picture and fade, then takes the bytes from the cache or
 * leaves them to load(). Both ways end in cover(), which decodes and crops to the widget's pixels.
 * paintEvent() chooses its layers from image_, boardUnder_ and the fade's value.
 */
#include "widgets/news_thumbnail.h"

#include "api/web_pictures.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "widgets/app_theme.h"
#include "widgets/tween.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal ringRadii[] = {210, 330, 450};
constexpr qreal ringOpacity[] = {0.55, 0.3, 0.16};
// Each pair holds a size in units of the 1600-wide design and the least size in widget pixels that
// atLeast() lets it shrink to.
constexpr qreal ringDesign = 6, ringMinimum = 0.8;
constexpr qreal arcDesign = 14, arcMinimum = 1.6;
constexpr qreal cardDesign = 3, cardMinimum = 1;
constexpr qreal dotDesign = 18, dotMinimum = 1.6;
constexpr QRectF cardRect{230, 210, 480, 480};
constexpr qreal cardRadius = 64;
constexpr QPointF dotCentre{650, 270};
// Shares its centre (470, 450) with cardRect, which leaves 48 units of card on each side.
constexpr QRectF iconBox{278, 258, 384, 384};

// At width 160 the scale is 0.1, so a ring's minimum of 0.8 becomes 8 units and beats the design's
// 6; at 1600 the 6 stands. A width of zero gets the plain design size instead of a division by
// zero.
qreal atLeast(qreal design, qreal minimumOnScreen, qreal width) {
    const qreal s = width / NewsThumbnail::designWidth;
    return s > 0 ? std::max(design, minimumOnScreen / s) : design;
}

}  // namespace

NewsThumbnail::NewsThumbnail(const NewsPost& post, int width, QWidget* parent)
    : QWidget(parent), post_(post), width_(std::max(width, 1)),
      fade_(new Tween(0, std::chrono::milliseconds(fadeMs), QEasingCurve::Linear, this)) {
    setAccessibleName(QString());   // decorative
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(width_, heightFor(width_));
    connect(fade_, &Tween::changed, this, qOverload<>(&QWidget::update));
    // Last, since a cached picture is decoded right here and needs width_ and fade_.
    follow();
}

void NewsThumbnail::setThumbnailWidth(int width) {
    width = std::max(width, 1);
    if (width == width_) return;
    width_ = width;
    setFixedSize(width_, heightFor(width_));
    // Decoded for the old size: fetched again (from memory) at the new one.
    url_.clear();
    follow();
}

QSize NewsThumbnail::sizeHint() const { return {width_, heightFor(width_)}; }

// Zero without a picture whatever the fade says, so paintEvent() draws the board and never a null
// image.
qreal NewsThumbnail::imageOpacity() const { return image_.isNull() ? 0 : fade_->value(); }

qreal NewsThumbnail::ringStroke(qreal width) { return atLeast(ringDesign, ringMinimum, width); }
qreal NewsThumbnail::arcStroke(qreal width) { return atLeast(arcDesign, arcMinimum, width); }
qreal NewsThumbnail::cardStroke(qreal width) { return atLeast(cardDesign, cardMinimum, width); }
qreal NewsThumbnail::dotRadius(qreal width) { return atLeast(dotDesign, dotMinimum, width); }

QColor NewsThumbnail::colorFor(const NewsPost& post) {
    if (post.kind == "release"_L1 || post.kind == "feature"_L1) return AppColors::gold();
    if (post.kind == "issue"_L1) {
        if (post.state == "resolved"_L1) return AppColors::online();
        if (post.state == "monitoring"_L1) return AppColors::warning();
        return AppColors::error();
    }
    return AppColors::textMuted();
}

const IconSpec& NewsThumbnail::iconFor(const QString& kind) {
    if (kind == "release"_L1) return AppIcons::cube;
    if (kind == "issue"_L1) return AppIcons::pulse;
    if (kind == "notice"_L1) return AppIcons::megaphone;
    return AppIcons::stars;
}

// The web's string hash, over UTF-16 code units and wrapping at 32 bits, so a slug places
// its rings the same everywhere.
NewsThumbnail::Rings NewsThumbnail::ringsFor(const QString& slug) {
    quint32 h = 0;
    for (const QChar unit : slug) h = 31u * h + unit.unicode();
    // For "ab" the hash is 31 * 97 + 98 = 3105, which gives centreX 1180 + 25, centreY 430 + 12
    // and tilt 0. The tilt stays within 0 to 39.
    return {int(1180 + h % 140), int(430 + (h >> 8) % 120), int((h >> 16) % 40)};
}

bool NewsThumbnail::event(QEvent* event) {
    if (event->type() == AppTheme::rebuildEvent()) follow();
    return QWidget::event(event);
}

// Picks the picture of the current palette; another address starts afresh.
void NewsThumbnail::follow() {
    const std::optional<QString>& address = AppColors::isDark() ? post_.thumbnailDark : post_.thumbnailLight;
    const QString url = address.value_or(QString());
    // An unchanged address is left alone only once its picture is there: after a failure, or while
    // a fetch is still out, a theme rebuild asks again. A post without a picture has nothing to
    // reset.
    if (url == url_ && (!image_.isNull() || url.isEmpty())) return;
    url_ = url;
    image_ = QImage();
    boardUnder_ = true;
    fade_->jumpTo(0);
    // Counted before the cache is tried, so an answer still under way for the old address is
    // dropped even when no new fetch starts.
    ++loads_;
    update();
    if (url_.isEmpty()) return;
    if (const auto bytes = WebPictures::cached(QUrl(url_))) {
        image_ = cover(*bytes);
        if (!image_.isNull()) {
            boardUnder_ = false;
            fade_->jumpTo(1);
        }
        return;
    }
    load();
}

void NewsThumbnail::load() {
    const quint64 load = loads_;
    life_.start(WebPictures::fetch(QUrl(url_)), QStringLiteral("news thumbnail"), [this, load](std::optional<QByteArray> bytes) {
        if (loads_ != load || !bytes) return;   // a failure leaves the board
        image_ = cover(*bytes);
        if (!image_.isNull()) fade_->animateTo(1, isVisible());
        update();
    });
}

// Cover fit at the screen's pixel density: the middle of the picture, cut to 16:9.
QImage NewsThumbnail::cover(const QByteArray& bytes) const {
    QImage decoded = QImage::fromData(bytes);
    if (decoded.isNull()) return {};
    const qreal ratio = devicePixelRatioF();
    // At width 320 and ratio 2 the target is 640 by 360; a square picture is scaled to 640 by 640
    // and loses 140 rows at the top and 140 at the bottom.
    const QSize target(int(std::lround(ratio * width_)), int(std::lround(ratio * heightFor(width_))));
    // A width of 1 has a height of 0: there is nothing to scale to, and the board stays.
    if (target.isEmpty()) return {};
    QImage scaled = decoded.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage cut = scaled.copy((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                             target.width(), target.height());
    cut.setDevicePixelRatio(ratio);
    return cut;
}

void NewsThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width_, heightFor(width_));
    const qreal radius = radiusFor(width_);
    QPainterPath frame;
    frame.addRoundedRect(box, radius, radius);
    painter.setClipPath(frame);
    painter.fillRect(box, AppColors::surface1());
    const qreal opacity = imageOpacity();
    // boardUnder_ stays set after a fade, so the board is still drawn beneath a picture at full
    // opacity.
    if (boardUnder_ || opacity < 1) paintBoard(painter);
    if (opacity > 0) {
        painter.setOpacity(opacity);
        painter.drawImage(box, image_);
        painter.setOpacity(1);
    }
    // The clip ends before the outline is drawn, and the half-pixel inset keeps the one-pixel line
    // wholly inside the box.
    painter.setClipping(false);
    painter.setPen(QPen(AppColors::divider(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void NewsThumbnail::paintBoard(QPainter& painter) const {
    const qreal s = width_ / designWidth;
    const QColor kind = colorFor(post_);
    const Rings rings = ringsFor(post_.slug);
    painter.save();
    painter.scale(s, s);
    painter.setBrush(Qt::NoBrush);

    painter.save();
    painter.translate(rings.centreX, rings.centreY);
    // The rings are circles, so the tilt shows only in where the arc starts.
    painter.rotate(rings.tilt);
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(AppColors::withAlpha(kind, ringOpacity[i]), ringStroke(width_)));
        painter.drawEllipse(QPointF(0, 0), ringRadii[i], ringRadii[i]);
    }
    // A quarter turn clockwise on screen, from the left point up to the top one.
    QPen arc(kind, arcStroke(width_));
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    const qreal r = ringRadii[0];
    painter.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 180 * 16, -90 * 16);
    painter.restore();

    painter.setPen(QPen(AppColors::border(), cardStroke(width_)));
    painter.setBrush(AppColors::bg());
    painter.drawRoundedRect(cardRect, cardRadius, cardRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind);
    const qreal dot = dotRadius(width_);
    painter.drawEllipse(dotCentre, dot, dot);
    painter.restore();

    // Painted at screen scale so the icon's own strokes keep their weight.
    IconPainter::paint(painter, iconFor(post_.kind),
                       QRectF(iconBox.x() * s, iconBox.y() * s, iconBox.width() * s, iconBox.height() * s),
                       AppColors::textPrimary());
}
