/*
 * Builds and paints the parts the phones grid is made of: the tile of one phone, its placeholders
 * while loading, the messages for a failed load or an empty list, and the two ways to add a phone.
 * A tile keeps its own copy of the record; GridDeviceTile::setPhone compares what would be shown
 * with what was last shown and calls refresh(), which hands the record on to the picture, the
 * mark, the pill and the set-up line. The hover ring draws with the same code, through
 * TilePicture::paintPicture and paintNameLine. Sizes follow from one tile width, so a new width
 * goes through setTileWidth.
 */
#include "phones/devices_pane_parts.h"

#include "models/shared_from.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "widgets/app_text_button.h"
#include "widgets/artwork_pictures.h"
#include "widgets/device_artwork.h"
#include "widgets/empty_device_illustration.h"
#include "widgets/empty_state.h"
#include "widgets/halo.h"
#include "widgets/live_region.h"
#include "widgets/phone_status_mark.h"
#include "widgets/phone_time_left.h"
#include "widgets/setting_up_line.h"
#include "widgets/shimmer.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int spinnerTurnMs = 1000;

// One style for the name label, the name line painted into the ring, and the caption and height of
// the add tile; a change here moves them together, so their rows keep lining up.
AppTextStyle tileNameStyle() { return AppText::interfaceStyle(600, 12, 16); }

}  // namespace

QString batchActionName(BatchAction action) {
    switch (action) {
    case BatchAction::renew: return QStringLiteral("renew");
    case BatchAction::powerOn: return QStringLiteral("powerOn");
    case BatchAction::restart: return QStringLiteral("restart");
    case BatchAction::powerOff: return QStringLiteral("powerOff");
    case BatchAction::transfer: return QStringLiteral("transfer");
    case BatchAction::share: return QStringLiteral("share");
    }
    return {};
}

// ---- TimePill

AppTextStyle TimePill::textStyle() { return AppText::interfaceStyle(600, textSize, 13); }

std::optional<QString> TimePill::label(const RozorOdive& phone, const QDateTime& now) {
    const auto left = PhoneTimeLeft::of(phone, now);
    return left ? std::optional<QString>(left->text) : std::nullopt;
}

std::optional<QString> TimePill::label(const RozorOdive& phone) { return label(phone, Clock::current().now()); }

TimePill::TimePill(const RozorOdive& phone, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPhone(phone);
}

// Text and tone are compared together, since a tone that changes alone still needs a repaint in
// its new colour. Without time left the text is empty and the tone 0. The answer tells
// GridDeviceTile::refresh() whether to show the box around the pill.
bool TimePill::setPhone(const RozorOdive& phone) {
    const auto left = PhoneTimeLeft::of(phone);
    const QString text = left ? left->text : QString();
    const int tone = left ? int(left->tone) : 0;
    if (text != text_ || tone != tone_) {
        text_ = text;
        tone_ = tone;
        setAccessibleName(left ? left->spoken() : QString());
        updateGeometry();
        update();
    }
    return left.has_value();
}

QColor TimePill::color() const { return PhoneTimeLeft{text_, PhoneTimeLeft::Tone(tone_)}.color(); }

// Rounded up: a text 17.3 wide gets 18 pixels, where rounding down would cut its last glyph.
QSize TimePill::sizeHint() const {
    // Whole at its own size, as the other tiles' labels are: the name gives way instead.
    return QSize(int(std::ceil(textStyle().advance(text_))), int(std::ceil(textStyle().lineHeight())));
}

void TimePill::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppTextStyle style = textStyle();
    style.color = color();
    style.drawLine(p, QRectF(rect()), text_, Qt::AlignRight | Qt::AlignVCenter);
}

// ---- TileStatusIndicator

TileStatusIndicator::TileStatusIndicator(const RozorOdive& phone, QWidget* parent)
    : QWidget(parent), turn_(new QVariantAnimation(this)) {
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(spinnerTurnMs);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &TileStatusIndicator::follow);
    setFixedSize(sizeHint());
    setPhone(phone);
}

QString TileStatusIndicator::spoken(const RozorOdive& phone) {
    QString out = phone.status.label();
    if (phone.sharedFrom)
        out += phone.sharedFrom->fromTransfer ? QStringLiteral(", kept after transfer")
                                              : QStringLiteral(", from ") + shareOwnerName(phone.sharedFrom->ownerEmail);
    return out;
}

void TileStatusIndicator::setPhone(const RozorOdive& phone) {
    phone_ = phone;
    setAccessibleName(spoken(phone));
    follow();
    update();
}

QSize TileStatusIndicator::sizeHint() const {
    const int side = int(PhoneStatusMark::box);
    return {side, side};
}

// The one place that decides whether the mark turns: its status must call for it, the widget must
// be visible and reduced motion off. It may be called any number of times; a running turn goes on
// from where it is, and stop() on a stopped one does nothing.
void TileStatusIndicator::follow() {
    const bool turn = PhoneStatusMark::of(phone_).turns() && isVisible() && !ReducedMotion::enabled();
    if (turn && turn_->state() != QAbstractAnimation::Running) turn_->start();
    if (!turn) turn_->stop();
}

// Visibility is one of the conditions in follow(), so showing and hiding ask again; a hidden mark
// does not tick on.
void TileStatusIndicator::showEvent(QShowEvent*) { follow(); }
void TileStatusIndicator::hideEvent(QHideEvent*) { follow(); }

void TileStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A stopped animation keeps its last value, so without this test a mark could come to rest at,
    // say, 137 degrees instead of 0.
    const qreal angle = turn_->state() == QAbstractAnimation::Running ? turn_->currentValue().toReal() : 0;
    PhoneStatusMark::of(phone_).paint(p, QRectF(rect()), angle);
}

// ---- Shelf

QList<BoxShadow> Shelf::shadows() {
    return {BoxShadow{QColor::fromRgba(0x99000000), QPointF(0, 14), 22, -4},
            BoxShadow{QColor::fromRgba(0x66000000), QPointF(0, 3), 6, 0}};
}

qreal Shelf::reach() { return Shadows::extent(shadows()); }

void Shelf::paintShadows(QPainter& p, const QRectF& picture) { Shadows::paint(p, shadows(), picture, radius); }

// ---- TilePicture

TilePicture::TilePicture(const RozorOdive& phone, qreal width, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      width_(width),
      opacity_(new Tween(phone.status == DeviceStatus::provisioning ? provisioningOpacity : 1.0, fadeDuration,
                         Curves::easeOut(), this)) {
    connect(opacity_, &Tween::changed, this, [this] { update(); });
    // Pictures decode once, off this thread; a tile repaints when its own arrives.
    connect(&ArtworkPictures::instance(), &ArtworkPictures::decoded, this, [this](const QByteArray& bytes) {
        // A phone being set up has nothing to wait for here, nor has a phone without a picture.
        // The signal goes to each connected picture, so the bytes are compared by content to find
        // the tile they belong to.
        const auto picture = phone_.status == DeviceStatus::provisioning ? std::nullopt : phone_.picture();
        if (picture && *picture == bytes) update();
    });
    // The shadows reach past the widget's own rectangle, so a Halo of that reach paints them below
    // it. The painter takes the opacity of the tween first, which fades shelf and picture
    // together.
    auto* shelf = new Halo(this, Halo::Layer::below, Shelf::reach(), [this](QPainter& p, const QRectF& target) {
        p.setOpacity(opacity_->value());
        Shelf::paintShadows(p, target);
    });
    shelf->setWanted(true);
    setFixedSize(sizeHint());
}

void TilePicture::setPhone(const RozorOdive& phone) {
    // Taken before phone_ is replaced; afterwards the old drawing could no longer be compared.
    const DeviceArtwork::Inputs before = DeviceArtwork::inputsFor(phone_, width_, height());
    phone_ = phone;
    // The opacity goes to 0.6 while provisioning and to 1.0 otherwise. The tween repaints by
    // itself, so the comparison below leaves the fade out.
    opacity_->animateTo(phone.status == DeviceStatus::provisioning ? provisioningOpacity : 1.0, isVisible());
    // The picture and its shelf are the tile's dearest paint: only a new drawing asks for it.
    const DeviceArtwork::Inputs now = DeviceArtwork::inputsFor(phone_, width_, height());
    // Pictures by identity, as the tile's look compares them: records share the bytes until replaced.
    const auto bytes = [](const DeviceArtwork::Inputs& in) { return in.picture ? in.picture->constData() : nullptr; };
    // The order counts: the size test reads before.picture, which holds a value there because the
    // pointer test came first. constData() is not null even for an empty array, so equal pointers
    // with now.picture set mean that both are set. Equal pointers with different sizes still count
    // as a change.
    if (now.detail != before.detail || now.dimmed != before.dimmed || bytes(now) != bytes(before) ||
        (now.picture && now.picture->size() != before.picture->size()))
        update();
}

void TilePicture::setTileWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    setFixedSize(sizeHint());
    update();
}

qreal TilePicture::opacity() const { return opacity_->value(); }

QSize TilePicture::sizeHint() const {
    return QSize(int(std::lround(width_)), int(std::lround(DeviceArtwork::outlineHeightFor(width_))));
}

// Shared by the tile's own paintEvent() and the hover ring, so it takes everything it needs as
// arguments. Painter state is saved and restored around the clip.
void TilePicture::paintPicture(QPainter& p, const QRectF& box, const RozorOdive& phone) {
    const DeviceArtwork::Inputs inputs = DeviceArtwork::inputsFor(phone, box.width(), box.height());
    std::optional<QImage> decoded;
    // No bytes, bytes not decoded yet, and bytes that decode to a null image all end in a null
    // pointer, and paintCached() draws without a picture. The pointer looks into decoded, which
    // therefore has to stay in scope until the drawing is done.
    if (inputs.picture) decoded = ArtworkPictures::instance().find(*inputs.picture);
    const QImage* picture = decoded && !decoded->isNull() ? &*decoded : nullptr;
    QPainterPath clip;
    clip.addRoundedRect(box, Shelf::radius, Shelf::radius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    DeviceArtwork::paintCached(p, box, inputs, picture);
    p.restore();
}

void TilePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_->value());
    paintPicture(p, QRectF(rect()), phone_);
}

// ---- GridDeviceTile

GridDeviceTile::GridDeviceTile(const RozorOdive& phone, qreal width, Actions actions, QWidget* parent)
    : QWidget(parent), phone_(phone), width_(width) {
    press_ = new PressScale(pressFactor);
    press_->setHoverFill(false);
    press_->setFocusRadius(Shelf::radius);
    if (actions.tap) press_->setTapAction(std::move(actions.tap));
    if (actions.secondary) press_->setSecondaryTapAction(std::move(actions.secondary));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, int(verticalPadding), 0, int(verticalPadding));
    column->setSpacing(0);
    picture_ = new TilePicture(phone, width);
    // The anchor has a fixed size, so it does not follow the picture by itself; refresh() reaches
    // it as the picture's parent and resizes it.
    auto* anchor = new HoverRingAnchor(picture_);
    anchor->setFixedSize(picture_->size());
    column->addWidget(anchor, 0, Qt::AlignHCenter);
    column->addSpacing(int(pictureGap));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    indicator_ = new TileStatusIndicator(phone);
    name_ = new StyledText(phone.name, tileNameStyle);
    name_->setElision(AppTextStyle::Elision::byDesign);   // the name the user gave the phone
    line->addWidget(indicator_, 0, Qt::AlignVCenter);
    line->addSpacing(int(markGap));
    line->addWidget(name_, 1);
    // The pill with its gap before it, both only while there is a label: the name keeps the room.
    pillBox_ = new QWidget;
    auto* pillLayout = new QHBoxLayout(pillBox_);
    pillLayout->setContentsMargins(int(pillGap), 0, 0, 0);
    pillLayout->setSpacing(0);
    pill_ = new TimePill(phone);
    pillLayout->addWidget(pill_, 0, Qt::AlignVCenter);
    line->addWidget(pillBox_, 0, Qt::AlignVCenter);
    column->addLayout(line);
    // The set-up line with its gap above, both only while the phone is set up.
    setUpBox_ = new QWidget;
    auto* setUpLayout = new QVBoxLayout(setUpBox_);
    setUpLayout->setContentsMargins(0, int(setUpGap), 0, 0);
    setUp_ = new SettingUpLine(phone);
    setUpLayout->addWidget(setUp_);
    column->addWidget(setUpBox_);
    press_->setContent(content);

    QWidget* outer = press_;
    if (actions.ring) {
        // Both painters read phone_ when they run, so the ring draws the current record without
        // being handed a new one. They go through life_.guard because ring_ is a child and is
        // destroyed after the members.
        ring_ = new HoverRing(
            press_, life_.guard([this](QPainter& p, const QRectF& box) { TilePicture::paintPicture(p, box, phone_); }),
            life_.guard([this](QPainter& p, const QRectF& box) { paintNameLine(p, box); }),
            std::move(actions.ring));
        outer = ring_;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer);
    refresh();
}

// Holds what refresh() turns into pixels; a new thing shown by the tile has to be added here too,
// or setPhone() will skip the refresh when it alone changes. The picture goes in as an address and
// is only compared, never read. Size -1 means no picture and so differs from an empty one, which
// has size 0.
GridDeviceTile::Look GridDeviceTile::Look::of(const RozorOdive& phone) {
    const std::optional<QByteArray> picture = phone.picture();
    return {phone.name,
            phone.status,
            phone.upgrading,
            phone.sharedFrom ? std::optional(phone.sharedFrom->ownerEmail) : std::nullopt,
            phone.sharedFrom && phone.sharedFrom->fromTransfer,
            phone.setUpPercent(),
            TimePill::label(phone),
            phone.expiringSoon(),
            picture ? picture->constData() : nullptr,
            picture ? picture->size() : -1};
}

// With an unchanged record, a label that was "20d" when last shown and is "19d" now makes the
// looks differ, and the tile is refreshed.
void GridDeviceTile::setPhone(const RozorOdive& phone) {
    // Against the look last shown, not one of the old record now: the time left moves on
    // with the clock while the record stays the same.
    const bool same = Look::of(phone) == look_;
    phone_ = phone;
    if (!same) refresh();
    // What the ring offers may hang on more of the record than the tile shows; only an open
    // ring asks again.
    if (ring_) ring_->refreshActions();
}

void GridDeviceTile::setTileWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    refresh();
    updateGeometry();
}

// The parts that change take their own new sizes; the tile is laid out again only then.
void GridDeviceTile::refresh() {
    look_ = Look::of(phone_);
    picture_->setPhone(phone_);
    // Picture first, anchor second: the anchor copies the size the picture has just taken.
    picture_->setTileWidth(width_);
    if (auto* anchor = qobject_cast<QWidget*>(picture_->parentWidget())) anchor->setFixedSize(picture_->size());
    indicator_->setPhone(phone_);
    if (name_->text() != phone_.name) name_->setText(phone_.name);
    pillBox_->setVisible(pill_->setPhone(phone_));
    const bool settingUp = phone_.status == DeviceStatus::provisioning;
    setUp_->setPhone(phone_);
    setUpBox_->setVisible(settingUp);
    press_->setSemanticLabel(phone_.name);
    setFixedWidth(int(std::lround(width_)));
}

// Draws by hand the line that the layout builds from widgets, with the same gaps, so the ring's
// copy matches the tile. Space is given out from both ends and the name takes the rest. In a row
// 160 wide, with a mark of 9 and a label of 18, the name starts at 9 + 5 = 14 and ends at 160 - 18
// - 4 = 138, which leaves it 124.
void GridDeviceTile::paintNameLine(QPainter& p, const QRectF& box) const {
    const qreal lineHeight = tileNameStyle().lineHeight();
    const QRectF row(box.left(), box.top(), box.width(), lineHeight);
    const qreal side = PhoneStatusMark::box;
    PhoneStatusMark::of(phone_).paint(p, QRectF(row.left(), row.center().y() - side / 2, side, side));
    qreal right = row.right();
    if (const auto left = PhoneTimeLeft::of(phone_)) {
        AppTextStyle style = TimePill::textStyle();
        style.color = left->color();
        const qreal width = std::ceil(style.advance(left->text));
        style.drawLine(p, QRectF(right - width, row.top(), width, row.height()), left->text, Qt::AlignRight | Qt::AlignVCenter);
        right -= width + pillGap;
    }
    const qreal nameLeft = row.left() + side + markGap;
    const AppTextStyle name = tileNameStyle();
    // The name the user gave the phone: what does not fit is cut, the row keeps its figures.
    name.drawLine(p, QRectF(nameLeft, row.top(), std::max<qreal>(0, right - nameLeft), row.height()), phone_.name,
                  Qt::AlignLeft | Qt::AlignVCenter, AppTextStyle::Elision::byDesign);
}

QSize GridDeviceTile::sizeHint() const { return QSize(int(std::lround(width_)), QWidget::sizeHint().height()); }

// ---- DeviceSkeletons

DeviceSkeletons::DeviceSkeletons(int columns, qreal tileWidth, QWidget* parent) : QWidget(parent) {
    auto* grid = new QWidget;
    auto* rowsLayout = new QVBoxLayout(grid);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(rowGap);
    // Blocks need whole pixels, while the height below is worked out from the unrounded width, as
    // in TilePicture::sizeHint(), so placeholder and picture are equally tall.
    const int width = int(std::lround(tileWidth));
    for (int r = 0; r < rows; ++r) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(columnGap);
        for (int c = 0; c < columns; ++c) {
            auto* cell = new QWidget;
            cell->setFixedWidth(width);
            auto* blocks = new QVBoxLayout(cell);
            blocks->setContentsMargins(0, 10, 0, 10);
            blocks->setSpacing(0);
            blocks->addWidget(new SkeletonBlock(width, int(std::lround(DeviceArtwork::outlineHeightFor(tileWidth))), 9));
            blocks->addSpacing(10);
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            line->addWidget(new SkeletonBlock(8, 8, 4), 0, Qt::AlignVCenter);
            // Seven tenths of what is left after the 8 pixel dot and the 6 pixel gap: at a width
            // of 160 that is 146 * 0.7 = 102.2, so 102.
            line->addWidget(new SkeletonBlock(int(std::lround((width - 14) * 0.7)), 10, 3), 0, Qt::AlignVCenter);
            line->addStretch(1);
            blocks->addLayout(line);
            row->addWidget(cell);
        }
        row->addStretch(1);
        rowsLayout->addLayout(row);
    }
    auto* shimmer = new Shimmer(grid);
    // The placeholders are hidden from screen readers; the whole is one live region.
    LiveRegion::mark(this, QStringLiteral("Loading your phones"), LiveRegion::Inside::nothing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shimmer);
    layout->addStretch(1);
}

// ---- LoadFailed

LoadFailed::LoadFailed(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below centre the block in the space over the bottom margin of 96,
    // which puts it 48 pixels above the true middle.
    layout->setContentsMargins(32, 0, 32, 96);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* title = new StyledText(QStringLiteral("Couldn't load your phones"), [] { return AppText::headingSm(); }, true);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* text = new StyledText(QStringLiteral("Check the connection, then try again."),
                                [] { return AppText::bodySm(); }, true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Title and text are read out together, as one live region; the button stays reachable.
    auto* region = new QWidget;
    // Repeats the title and the text word for word, since what lies inside is not read out by
    // itself; a change to either has to be made here too.
    LiveRegion::mark(region, QStringLiteral("Couldn't load your phones. Check the connection, then try again."),
                     LiveRegion::Inside::nothing);
    auto* regionLayout = new QVBoxLayout(region);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    regionLayout->setSpacing(6);
    regionLayout->addWidget(title);
    regionLayout->addWidget(text);
    layout->addWidget(region);
    // Added on top of the layout's spacing of 6, so the button stands 14 pixels below the text.
    layout->addSpacing(8);
    layout->addWidget(new AppTextButton(QStringLiteral("Try again"), std::move(retry)), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

// ---- NoResults

NoResults::NoResults(bool hasPhones, std::function<void()> clear, QWidget* parent)
    : QWidget(parent), hasPhones_(hasPhones) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 0, 32, 96);
    layout->setSpacing(6);
    layout->addStretch(1);
    if (hasPhones) {
        auto* title = new StyledText(QStringLiteral("No devices match"), [] { return AppText::headingSm(); });
        title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* text = new StyledText(QStringLiteral("Try a different search or filter."), [] { return AppText::bodySm(); });
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        layout->addWidget(title);
        layout->addWidget(text);
        layout->addSpacing(8);
        layout->addWidget(new AppTextButton(QStringLiteral("Clear filters"), std::move(clear)), 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(new EmptyState(new EmptyDeviceIllustration,
                                         QStringLiteral("Your cloud phone,\nready whenever you are."),
                                         QStringLiteral("Run Android in the cloud and reach it from anywhere, built in "
                                                        "about a minute."),
                                         QStringLiteral("New phone"), life_.guard([this] {
                                             // The shell is looked up on the click, not when the
                                             // widget is built; outside a shell the button does
                                             // nothing.
                                             if (AppShell* shell = AppShell::of(this)) shell->select(ShellTab::store);
                                         })));
    }
    layout->addStretch(1);
}

// ---- AddPhoneTile

AddPhoneTile::AddPhoneTile(qreal width, Action tap, QWidget* parent) : PressScale(0.98, parent), width_(width) {
    setHoverFill(false);
    setSemanticLabel(QStringLiteral("Add a new phone"));
    setFocusRadius(Shelf::radius);
    setTapAction(std::move(tap));
    setFixedWidth(int(std::lround(width)));
}

void AddPhoneTile::setTileWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    setFixedWidth(int(std::lround(width)));
    updateGeometry();
    update();
}

QSize AddPhoneTile::faceSizeHint() const {
    // Adds up the same constants as a phone's tile, so the box and caption sit level with the
    // picture and name beside them. The set-up line is not counted.
    const qreal height = GridDeviceTile::verticalPadding * 2 + DeviceArtwork::outlineHeightFor(width_) +
                         GridDeviceTile::pictureGap + tileNameStyle().lineHeight();
    return QSize(int(std::lround(width_)), int(std::ceil(height)));
}

void AddPhoneTile::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1 pixel outline falls on whole pixels: at a width of
    // 160 the line runs from 0.5 to 159.5 and covers 0 to 160.
    const QRectF box(face.left() + 0.5, face.top() + GridDeviceTile::verticalPadding + 0.5, width_ - 1,
                     DeviceArtwork::outlineHeightFor(width_) - 1);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(box, Shelf::radius, Shelf::radius);
    const QRectF plus(box.center().x() - plusSize / 2, box.center().y() - plusSize / 2, plusSize, plusSize);
    IconPainter::paint(p, AppIcons::plus, plus, AppColors::textSecondary());
    // Adding 0.5 undoes the inset of the box, so the caption starts exactly pictureGap below the
    // full picture height.
    const QRectF caption(face.left(), box.bottom() + 0.5 + GridDeviceTile::pictureGap, width_, tileNameStyle().lineHeight());
    tileNameStyle().drawLine(p, caption, QStringLiteral("Add phone"), Qt::AlignCenter);
}

// ---- AddPhonePill

AddPhonePill::AddPhonePill(Action tap, QWidget* parent) : PressScale(0.97, parent) {
    setHoverFill(false);
    setSemanticLabel(QStringLiteral("Add phone"));
    setFocusRadius(height / 2);
    setTapAction(std::move(tap));
    auto* shadow = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::control()),
                            [](QPainter& p, const QRectF& target) {
                                Shadows::paint(p, Shadows::control(), target, AddPhonePill::height / 2);
                            });
    shadow->setWanted(true);
}

QSize AddPhonePill::faceSizeHint() const {
    // The same insets as in paintFace(): 18 before the plus, 8 after it and 22 at the end. A text
    // 70 wide gives 18 + 18 + 8 + 70 + 22 = 136.
    const qreal text = AppText::button().advance(QStringLiteral("Add phone"));
    return QSize(int(std::ceil(18 + plusSize + 8 + text + 22)), int(height));
}

void AddPhonePill::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(face, height / 2, height / 2);
    const QRectF plus(face.left() + 18, face.center().y() - plusSize / 2, plusSize, plusSize);
    IconPainter::paint(p, AppIcons::plus, plus, AppColors::onAccent());
    AppTextStyle label = AppText::button();
    label.color = AppColors::onAccent();
    label.drawLine(p, QRectF(plus.right() + 8, face.top(), face.right() - plus.right() - 8, face.height()),
                   QStringLiteral("Add phone"));
}
