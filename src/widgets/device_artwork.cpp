/*
 * Draws a phone as a rim, a sheen and a screen that shows a picture, a wallpaper with a clock,
 * dark glass or a set-up sweep. The static painters work from an Inputs value and need no widget.
 * paintEvent() goes through paintCached(), which renders the still part with paint() into a shared
 * cache and lays the moving sweep on top. setInputs() brings picture, sweep animation and shadow
 * in step with new inputs; a picture comes either at once from ArtworkPictures or later through
 * its decoded signal.
 */
#include "widgets/device_artwork.h"

#include "models/rozor_odive.h"
#include "theme/app_colors.h"
#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "widgets/artwork_pictures.h"
#include "widgets/halo.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Phones are drawn in colours of their own, the same in both palettes.
constexpr QRgb litBody = 0xFF212A16;
constexpr QRgb unlitBody = 0xFF161918;
constexpr QRgb gold = 0xFFD2B667;
constexpr qreal goldTop = 0.55;
constexpr qreal goldBottom = 0.25;
constexpr qreal bezelShade = 0.38;
constexpr qreal unlitLift = 0.16;
// The top byte is the alpha: 0x8C is 140 of 255, so the layer covers about 55%.
constexpr QRgb dimLayer = 0x8C000000;
constexpr QRgb clockInk = 0xEBFFFFFF;
constexpr QRgb dotInk = 0xFFF4F1E8;
constexpr qreal dotOpacity = 0.5;
constexpr qreal screenDotSide = 5;
constexpr qreal screenDotMargin = 2;
constexpr qreal dotsAboveBottom = 6;
constexpr qreal clockTop = 0.085;   // of the phone's height
constexpr QRgb provisioningGround = 0xFF101312;
constexpr qreal sweepAlpha = 0.16;
const BoxShadow flagshipShadow{QColor::fromRgba(0x8C000000), {0, 10}, 18, -6};

struct Stop {
    qreal at;
    QRgb color;
};

// A gradient between two alignments of `box` ((-1, -1) top-left, (1, 1) bottom-right).
QLinearGradient across(const QRectF& box, QPointF from, QPointF to, std::initializer_list<Stop> stops) {
    // Alignment 0 is the centre and 1 is half the box away from it. In a box of 100 by 200 at the
    // origin, (-0.26, -0.97) lands at x = 50 - 13 = 37 and y = 100 - 97 = 3.
    const auto place = [&](QPointF a) {
        return QPointF(box.center().x() + a.x() * box.width() / 2, box.center().y() + a.y() * box.height() / 2);
    };
    QLinearGradient gradient(place(from), place(to));
    for (const Stop& stop : stops) gradient.setColorAt(stop.at, QColor::fromRgba(stop.color));
    return gradient;
}

QLinearGradient downwards(const QRectF& box, std::initializer_list<Stop> stops) {
    return across(box, {0, -1}, {0, 1}, stops);
}

QLinearGradient diagonal(const QRectF& box, std::initializer_list<Stop> stops) {
    return across(box, {-1, -1}, {1, 1}, stops);
}

// The wallpaper that stands in for a picture that cannot be shown.
QLinearGradient defaultWallpaper(const QRectF& screen) {
    return across(screen, {-0.26, -0.97}, {0.26, 0.97}, {{0, 0xFF243230}, {0.55, 0xFF1A2422}, {1, 0xFF131A19}});
}

QLinearGradient tierWallpaper(ArtworkTier tier, const QRectF& screen) {
    switch (tier) {
    case ArtworkTier::standard: return downwards(screen, {{0, 0xFF1B1F1E}, {1, 0xFF141716}});
    case ArtworkTier::lifted: return downwards(screen, {{0, 0xFF20262A}, {1, 0xFF171B1E}});
    case ArtworkTier::polished: return diagonal(screen, {{0, 0xFF243035}, {0.55, 0xFF171D20}, {1, 0xFF121618}});
    case ArtworkTier::flagship: {
        // The polished tier's first colour with some gold mixed in.
        const QColor first = AppColors::lerp(QColor::fromRgba(0xFF243035), QColor::fromRgba(gold), 0.22);
        return diagonal(screen, {{0, first.rgba()}, {0.5, 0xFF161D20}, {1, 0xFF0E1113}});
    }
    }
    // Reached only by a tier outside the cases above, which then looks like the standard one.
    return downwards(screen, {{0, 0xFF1B1F1E}, {1, 0xFF141716}});
}

qreal glintAlpha(ArtworkTier tier) {
    switch (tier) {
    case ArtworkTier::polished: return 20.0 / 255;
    case ArtworkTier::flagship: return 31.0 / 255;
    default: return 0;
    }
}

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // The radius is floored at 0, so a caller can subtract an inset without checking the result.
    path.addRoundedRect(rect, std::max<qreal>(0, radius), std::max<qreal>(0, radius));
    return path;
}

// The picture fills the screen, cropped to it and centred.
void paintPicture(QPainter& p, const QPainterPath& screenPath, const QRectF& screen, const QImage& picture) {
    // The larger ratio makes the picture cover both sides. A 400 by 400 picture on a 100 by 200
    // screen takes max(0.25, 0.5) = 0.5, is drawn 200 wide and starts at x = 50 - 100 = -50,
    // losing 50 px left and right. The picture must not be null, as its size is a divisor.
    const qreal scale = std::max(screen.width() / picture.width(), screen.height() / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    const QPointF origin(screen.center().x() - drawn.width() / 2, screen.center().y() - drawn.height() / 2);
    QBrush brush(picture);
    // The picture is scaled first and then moved, so the origin stays in screen units.
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale));
    p.fillPath(screenPath, brush);
}

void paintClock(QPainter& p, const DeviceArtwork::Inputs& in, const QRectF& box, const QRectF& screen) {
    const qreal size = DeviceArtwork::clockSizeOf(in.width);
    const AppTextStyle style = AppText::dataS().withSize(size).withHeight(1.0).withColor(QColor::fromRgba(clockInk));
    // The clock's offset is measured from the top of the phone, not of its screen.
    const QRectF line(screen.left(), box.top() + clockTop * in.height, screen.width(), style.lineHeight());
    style.drawLine(p, line, in.clockText, Qt::AlignHCenter | Qt::AlignTop);
}

void paintDots(QPainter& p, const QRectF& screen) {
    // A cell is 5 + 2 * 2 = 9 wide, so the row takes 27 and starts 13.5 left of the centre, with
    // dots at 2, 11 and 20 from there.
    const qreal cell = screenDotSide + 2 * screenDotMargin;
    const qreal left = screen.center().x() - 3 * cell / 2;
    const qreal top = screen.bottom() - dotsAboveBottom - screenDotSide;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withAlpha(QColor::fromRgba(dotInk), dotOpacity));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(left + i * cell + screenDotMargin, top, screenDotSide, screenDotSide));
}

// The band of light over the screen of a phone being set up, at t (0..1) of its sweep.
void paintSweep(QPainter& p, const DeviceArtwork::Inputs& in, const QRectF& box, qreal t) {
    const QRectF screen = DeviceArtwork::screenRectOf(in, box);
    const qreal radius = DeviceArtwork::cornerRadiusOf(in.width) - DeviceArtwork::bezelOf(in);
    // Both ends of the gradient move right by 4 units, twice the screen's width, during one sweep,
    // so the slant stays the same. At t = 0.5 it runs from (0, -1) to (1, 1).
    QLinearGradient light = across(screen, {4 * t - 2, -1}, {4 * t - 1, 1}, {});
    // The outer stops are transparent, and a gradient extends its end colours by default, so the
    // screen beyond the band stays unlit.
    light.setColorAt(0, Qt::transparent);
    light.setColorAt(0.5, AppColors::withAlpha(QColor::fromRgba(gold), sweepAlpha));
    light.setColorAt(1, Qt::transparent);
    p.fillPath(rounded(screen, radius), light);
}

// What decides a finished rendering's pixels.
struct RenderKey {
    // Sizes are stored as whole numbers so that comparing and hashing are exact: 64.5 px becomes
    // 4128. Anything more that paint() comes to depend on needs a field here, or the cache will
    // return a rendering made for another value. The defaulted comparison picks up a new field by
    // itself, while qHash() lists its fields by hand.
    qint64 width;   // in 1/64 px
    qint64 height;
    int detail;
    int tier;
    bool highlight;
    bool dimmed;
    int picture;       // 0 none, 1 not (yet) decoded, 2 decoded
    qint64 pictureKey;
    QString clockText;
    int dpr;           // in 1/64
    int textScale;     // in 1/1024: the clock's size follows the type scale

    bool operator==(const RenderKey&) const = default;
};

size_t qHash(const RenderKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.width, k.height, k.detail, k.tier, k.highlight, k.dimmed, k.picture, k.pictureKey,
                      k.clockText, k.dpr, k.textScale);
}

// About 150 phones at twice the pixels, 300 at once.
QCache<RenderKey, QImage>& renderings() {
    static QCache<RenderKey, QImage> images(48 * 1024);   // cost in KiB
    return images;
}

}  // namespace

void DeviceArtwork::paintCached(QPainter& painter, const QRectF& box, const Inputs& in, const QImage* picture,
                                std::optional<qreal> sweep) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool decoded = picture && !picture->isNull();
    // A picture still being decoded has a state of its own, so the default wallpaper drawn
    // meanwhile is not taken for the finished picture. The key follows the image passed in, which
    // keeps a previous picture apart from its successor too.
    const RenderKey key{qint64(std::lround(in.width * 64)), qint64(std::lround(in.height * 64)), int(in.detail),
                        in.tier.index(), in.highlight, in.dimmed,
                        !in.picture ? 0 : decoded ? 2 : 1, decoded ? picture->cacheKey() : 0,
                        in.clockText, int(std::lround(dpr * 64)), int(std::lround(AppText::scale() * 1024))};
    const QImage* rendering = renderings().object(key);
    if (!rendering) {
        // At least one pixel each way, because a null image cannot be painted on.
        auto* image = new QImage((QSizeF(in.width, in.height) * dpr).toSize().expandedTo({1, 1}),
                                 QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is copied and handed to the
            // cache, which may delete it at once.
            QPainter p(image);
            // The sweep is left out here, as it would freeze one moment of the animation into the
            // cached image.
            paint(p, QRectF(), in, picture);
        }
        const QImage kept = *image;   // shared: valid even when too big to keep
        // The cost is in KiB: a phone of 72 by 144 at twice the pixels takes 144 * 288 * 4 =
        // 165888 bytes, which is 162. The floor of 1 makes even tiny images count against the
        // limit.
        renderings().insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        painter.drawImage(box.topLeft(), kept);
    } else {
        painter.drawImage(box.topLeft(), *rendering);
    }
    // The same condition under which paint() reaches its set-up screen: a picture takes precedence
    // over the detail.
    if (sweep && !in.picture && in.detail == ArtworkDetail::provisioning) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        paintSweep(painter, in, QRectF(box.topLeft(), QSizeF(in.width, in.height)), *sweep);
        painter.restore();
    }
}

DeviceArtwork::DeviceArtwork(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    // Connected before setInputs() looks the picture up, so that a result arriving later is not
    // missed. The bytes are compared because the signal may carry a picture other than this
    // widget's.
    connect(&ArtworkPictures::instance(), &ArtworkPictures::decoded, this,
            [this](const QByteArray& bytes, const QImage& image) {
                if (inputs_.picture && !decodedCurrent_ && *inputs_.picture == bytes) takePicture(image);
            });
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &DeviceArtwork::followMotion);
    // Runs the full update once for the first inputs, which looks up the picture and sets up the
    // sweep and the shadow.
    setInputs(inputs_);
}

DeviceArtwork::~DeviceArtwork() = default;

DeviceArtwork* DeviceArtwork::forDevice(const RozorOdive& phone, qreal width, qreal height, QWidget* parent) {
    return new DeviceArtwork(inputsFor(phone, width, height), parent);
}

// Online and reconnecting phones count as awake and get the clock; a phone being set up gets the
// sweep and no picture, and the rest are off. A picture hides the detail, so dimming is what marks
// a sleeping phone that has one.
DeviceArtwork::Inputs DeviceArtwork::inputsFor(const RozorOdive& phone, qreal width, qreal height) {
    const bool provisioning = phone.status == DeviceStatus::provisioning;
    const bool awake = phone.status == DeviceStatus::online || phone.status == DeviceStatus::reconnecting;
    Inputs in;
    in.width = width;
    in.height = height;
    in.detail = provisioning ? ArtworkDetail::provisioning : awake ? ArtworkDetail::clock : ArtworkDetail::off;
    in.picture = provisioning ? std::nullopt : phone.picture();
    in.dimmed = !awake;
    in.tier = ArtworkTier::standard;
    return in;
}

qreal DeviceArtwork::outlineHeightFor(qreal width) {
    // Takes the frame off the width, gives the inner part a width-to-height ratio of 0.45 and adds
    // the frame back. For a width of 72, b is 2 * (1 + 2.16) = 6.32, and the height is 65.68 /
    // 0.45 + 6.32, about 152.3.
    const qreal b = 2 * (1 + std::clamp(0.03 * width, 1.5, 2.5));
    return (width - b) / 0.45 + b;
}

qreal DeviceArtwork::bezelOf(const Inputs& in) {
    // One factor for each tier index, so the index must stay within 0 to 3. At a width of 72 the
    // bezel thins from 2.448 px for the first to 1.512 px for the last.
    static constexpr qreal factor[] = {0.034, 0.03, 0.025, 0.021};
    return std::clamp(factor[in.tier.index()] * in.width, 1.2, 2.6);
}

qreal DeviceArtwork::cornerRadiusOf(qreal width) { return std::clamp(0.11 * width, 5.0, 9.0); }

QColor DeviceArtwork::bodyColorOf(const Inputs& in) { return QColor::fromRgba(isLit(in) ? litBody : unlitBody); }

qreal DeviceArtwork::tierLiftOf(const Inputs& in) {
    static constexpr qreal lift[] = {0.26, 0.34, 0.46, 0.58};
    // The tier counts only while the phone is lit; unlit phones share one lift.
    return isLit(in) ? lift[in.tier.index()] : unlitLift;
}

// Follows the width between 45 and 65 px and is held outside that: at 72 px, 14.4 is cut to 13.
qreal DeviceArtwork::clockSizeOf(qreal width) { return std::clamp(0.2 * width, 9.0, 13.0); }

QRectF DeviceArtwork::screenRectOf(const Inputs& in, const QRectF& box) {
    const qreal c = bezelOf(in);
    // Just the corner of the box is used; the size comes from the inputs.
    return QRectF(box.topLeft(), QSizeF(in.width, in.height)).adjusted(c, c, -c, -c);
}

qreal DeviceArtwork::shadowReach() { return Shadows::extent({flagshipShadow}); }

void DeviceArtwork::paintShadow(QPainter& painter, const QRectF& box, const Inputs& in) {
    if (!castsShadow(in)) return;
    Shadows::paint(painter, {flagshipShadow}, QRectF(box.topLeft(), QSizeF(in.width, in.height)),
                   cornerRadiusOf(in.width));
}

// Of the target rectangle only the top-left corner matters, which is why paintCached() can pass an
// empty one. Layers go from the rim inwards, each covering the middle of the one before, and the
// painter's state is restored at the end.
void DeviceArtwork::paint(QPainter& p, const QRectF& at, const Inputs& in, const QImage* picture,
                          std::optional<qreal> sweep) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    const QRectF box(at.topLeft(), QSizeF(in.width, in.height));
    const qreal r = cornerRadiusOf(in.width);
    const qreal c = bezelOf(in);
    const bool lit = isLit(in);
    const QColor body = bodyColorOf(in);
    const qreal e = tierLiftOf(in);

    // Rim: the bezel colours from top to bottom.
    QLinearGradient rim(box.topLeft(), box.bottomLeft());
    // The highlight is tested first and replaces the rim of any tier.
    if (in.highlight) {
        rim.setColorAt(0, AppColors::withAlpha(QColor::fromRgba(gold), goldTop));
        rim.setColorAt(1, AppColors::withAlpha(QColor::fromRgba(gold), goldBottom));
    } else if (in.tier == ArtworkTier::polished || in.tier == ArtworkTier::flagship) {
        // These tiers are darkest halfway down and catch light again at the bottom edge.
        rim.setColorAt(0, AppColors::lift(body, e));
        rim.setColorAt(0.5, AppColors::shade(body, bezelShade));
        rim.setColorAt(1, AppColors::lift(body, lit ? e / 2 : 0.1));
    } else {
        rim.setColorAt(0, AppColors::lift(body, e));
        rim.setColorAt(1, AppColors::shade(body, bezelShade));
    }
    p.fillPath(rounded(box, r), rim);

    // Sheen: always the dark palette's, whichever palette is current.
    const QRectF sheenBox = box.adjusted(1, 1, -1, -1);
    QLinearGradient sheen = AppPalette::darkPalette().sheen(body, lit ? 0.1 : 0.05);
    // One pixel in, with the radius reduced alike, so a line of the rim stays uncovered along the
    // outline.
    p.fillPath(rounded(sheenBox, r - 1), sheen);

    // The same rectangle as screenRectOf(); subtracting the bezel from the radius keeps the
    // screen's corners concentric with the body's.
    const QRectF screen = box.adjusted(c, c, -c, -c);
    const QPainterPath screenPath = rounded(screen, r - c);
    // A picture wins over the detail, so no clock or dots are drawn on it.
    if (in.picture) {
        if (picture && !picture->isNull()) paintPicture(p, screenPath, screen, *picture);
        else p.fillPath(screenPath, defaultWallpaper(screen));
        if (in.dimmed) p.fillPath(screenPath, QColor::fromRgba(dimLayer));
    } else if (in.detail == ArtworkDetail::off) {
        p.fillPath(screenPath, diagonal(screen, {{0, 0xFF262A29}, {0.45, 0xFF1C201F}, {1, 0xFF181B1A}}));
    } else if (in.detail == ArtworkDetail::provisioning) {
        p.fillPath(screenPath, QColor::fromRgba(provisioningGround));
        if (sweep) paintSweep(p, in, box, *sweep);
    } else {
        p.fillPath(screenPath, tierWallpaper(in.tier, screen));
        // A band of white along the diagonal, brightest at 0.46 and faded out at 0.28 and 0.64;
        // tiers with an alpha of 0 skip it.
        if (const qreal glint = glintAlpha(in.tier); glint > 0) {
            QLinearGradient shine = diagonal(screen, {});
            shine.setColorAt(0.28, QColor(255, 255, 255, 0));
            shine.setColorAt(0.46, AppColors::withAlpha(Qt::white, glint));
            shine.setColorAt(0.64, QColor(255, 255, 255, 0));
            p.fillPath(screenPath, shine);
        }
        paintClock(p, in, box, screen);
        if (in.detail == ArtworkDetail::clockAndDots) paintDots(p, screen);
    }
    p.restore();
}

QSize DeviceArtwork::sizeHint() const {
    return QSize(int(std::ceil(inputs_.width)), int(std::ceil(inputs_.height)));
}

void DeviceArtwork::setInputs(Inputs inputs) {
    // Must be worked out before the new inputs replace the old ones. A picture that has not been
    // decoded yet counts as changed, so it is looked up again.
    const bool samePicture = inputs.picture == inputs_.picture && decodedCurrent_;
    inputs_ = std::move(inputs);
    setFixedSize(sizeHint());
    if (!inputs_.picture) {
        shown_ = {};
        decodedCurrent_ = false;
    } else if (!samePicture) {
        // The old image stays in shown_ and goes on being drawn until takePicture() replaces it.
        decodedCurrent_ = false;
        if (const auto found = ArtworkPictures::instance().find(*inputs_.picture)) takePicture(*found);
    }
    followMotion();
    if (shadow_) shadow_->setWanted(castsShadow(inputs_));
    // Creates the shadow if these inputs are the first to need one; an existing shadow was
    // switched just above.
    ensureShadow();
    update();
}

void DeviceArtwork::setClockText(const QString& text) {
    if (text == inputs_.clockText) return;
    // The text affects neither size, picture, sweep nor shadow, so a repaint is enough.
    inputs_.clockText = text;
    update();
}

void DeviceArtwork::takePicture(const QImage& image) {
    shown_ = image;
    decodedCurrent_ = true;
    update();
}

bool DeviceArtwork::isSweeping() const { return sweep_ && sweep_->state() == QAbstractAnimation::Running; }

std::optional<qreal> DeviceArtwork::sweep() const {
    // Nothing without an animation; a stopped one still gives its last value.
    if (!sweep_) return std::nullopt;
    return sweep_->currentValue().toReal();
}

// The set-up screen sweeps for as long as it is drawn, unless the platform asks for stillness.
void DeviceArtwork::followMotion() {
    const bool wanted = !inputs_.picture && inputs_.detail == ArtworkDetail::provisioning && !ReducedMotion::enabled();
    if (!wanted) {
        // The pointer has to be cleared too, as sweep() and isSweeping() take it as the sign that
        // an animation exists.
        delete sweep_;
        sweep_ = nullptr;
        update();
        return;
    }
    if (sweep_) return;
    sweep_ = new QVariantAnimation(this);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(sweepPeriodMs);
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // A hidden widget leaves the start to showEvent().
    if (isVisible()) sweep_->start();
}

void DeviceArtwork::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ensureShadow();
    if (sweep_ && sweep_->state() != QAbstractAnimation::Running) sweep_->start();
}

void DeviceArtwork::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Nobody sees it: no frames for it.
    if (sweep_) sweep_->stop();
}

void DeviceArtwork::ensureShadow() {
    // Made once at most, and not before there is a parent; a widget given its parent later gets
    // the shadow when it is next shown.
    if (shadow_ || !parentWidget() || !castsShadow(inputs_)) return;
    // The inputs are read at the time of painting, so the shadow follows later changes without
    // being rebuilt.
    shadow_ = new Halo(this, Halo::Layer::below, shadowReach(), [this](QPainter& painter, const QRectF& target) {
        paintShadow(painter, target, inputs_);
    });
    shadow_->setWanted(true);
}

void DeviceArtwork::setOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, opacity_)) return;
    opacity_ = opacity;
    update();
}

void DeviceArtwork::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Applied while the finished image is drawn and not baked into it, so a fade reuses one
    // rendering.
    p.setOpacity(opacity_);
    const bool hasPicture = inputs_.picture.has_value();
    // While a new picture decodes the previous one stays; before any, the default wallpaper.
    paintCached(p, QRectF(0, 0, inputs_.width, inputs_.height), inputs_,
                hasPicture && !shown_.isNull() ? &shown_ : nullptr, sweep());
}
