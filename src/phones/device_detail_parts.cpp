/*
 * Draws and lays out the pieces of a phone's page: the toolbar, the card with the picture and
 * pills, and the grid of tiles. DetailBar and PhonePanel start without a phone and are filled by
 * setPhone(), which is called again whenever the record changes. Both compare a small shape, which
 * controls or pills there are, with the last one: a new shape makes widgets and hands over a new
 * list, while an equal one leaves the widgets in place and updates them. TileGrid has no QLayout;
 * one routine both measures its rows and places its tiles.
 */
#include "phones/device_detail_parts.h"

#include "files/share_duration.h"
#include "models/shared_from.h"
#include "phones/device_detail_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/app_icon_button.h"
#include "widgets/device_artwork.h"
#include "widgets/device_status_badge.h"
#include "widgets/meta_pill.h"
#include "widgets/pane_toolbar.h"
#include "widgets/setting_up_line.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_button.h"
#include "widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <chrono>

#include <cmath>

namespace {

constexpr qreal pillHeight = 24;
constexpr qreal pillPadding = 9;
constexpr qreal pillIcon = 13;
constexpr qreal pillIconGap = 5;
constexpr qreal chipTint = 0.14;
constexpr qreal leaveTint = 0.16;
constexpr qreal leaveHeight = 20;
constexpr qreal leavePadding = 8;
constexpr int chipSpacing = 6;
constexpr int noteTop = 12;
constexpr int noteWidth = 280;
constexpr int noteGap = 8;
constexpr qreal dotSize = 8;
constexpr std::chrono::milliseconds dotPulse{1400};
constexpr qreal headerIconBox = 28;
constexpr qreal headerIcon = 15;
constexpr int pillGap = 7;
constexpr int panelGap = 16;
constexpr qreal expiredOpacity = 0.5;
constexpr qreal settingUpOpacity = 0.6;

// Measuring and painting both ask here, so a pill's width is worked out in the style its text is
// drawn in.
AppTextStyle pillText() { return AppText::chip(); }

}  // namespace

namespace detail {

// The phone's name, then " · " and its plan in the tertiary text colour, on one line.
class TitleLine final : public QWidget {
public:
    TitleLine() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    void setTexts(const QString& name, const QString& plan) {
        // DetailBar::setPhone() calls this on each update, so unchanged texts skip the new layout
        // and repaint.
        if (name == name_ && plan == plan_) return;
        name_ = name;
        plan_ = plan;
        setAccessibleName(name + QStringLiteral(" · ") + plan);
        updateGeometry();
        update();
    }
    // The name and the plan are measured as the two runs paintEvent() draws, then rounded up: 80.3
    // + 40.4 gives 121, so no fraction of a letter is lost.
    QSize sizeHint() const override {
        const AppTextStyle style = nameStyle();
        return {int(std::ceil(style.advance(name_) + style.advance(QStringLiteral(" · ") + plan_))), int(std::ceil(style.lineHeight()))};
    }
    // With no minimum width the toolbar may squeeze the title instead of pushing its buttons out;
    // the height stays one line.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppTextStyle name = nameStyle();
        // The plan gets what the name leaves. In a width of 100, a name of 80 leaves 20 for the
        // plan; a name of 130 is cut to 100 and leaves nothing. The extra pixel in the name's box
        // keeps rounding from eliding a name that just fits.
        const qreal nameWidth = std::min<qreal>(name.advance(name_), width());
        // The name the user gave the phone gives way to nothing but the width.
        name.drawLine(painter, QRectF(0, 0, nameWidth + 1, height()), name_, Qt::AlignLeft | Qt::AlignVCenter,
                      AppTextStyle::Elision::byDesign);
        name.withColor(&AppColors::textMuted)
            .drawLine(painter, QRectF(nameWidth, 0, width() - nameWidth, height()), QStringLiteral(" · ") + plan_);
    }

private:
    static AppTextStyle nameStyle() { return AppText::labelLg().withWeight(600).withColor(&AppColors::textPrimary); }

    QString name_;
    QString plan_;
};

// The icon is kept as a pointer and read again on each paint, so it must outlive the pill. Null
// means a pill without an icon.
TintedPill::TintedPill(const QString& text, const IconSpec* icon, ColorRef content, ColorRef fill, qreal fillAlpha,
                       QWidget* parent)
    : QWidget(parent), text_(text), icon_(icon), content_(content), fill_(fill), fillAlpha_(fillAlpha) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// The size policy is fixed, so the pill gets its new width only because updateGeometry() makes the
// parent's layout ask sizeHint() again.
void TintedPill::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Colours don't affect the size, so a repaint is enough here and in setFillAlpha().
void TintedPill::setColors(ColorRef content, ColorRef fill) {
    content_ = content;
    fill_ = fill;
    update();
}

void TintedPill::setFillAlpha(qreal alpha) {
    fillAlpha_ = alpha;
    update();
}

QSize TintedPill::sizeHint() const {
    // A text 40 wide gives 2 * 9 + 40 = 58, or 76 with an icon (13 more for the icon, 5 for its
    // gap). The height is 24 until the text's line is taller than 16; a line of 20 makes it 28.
    qreal width = 2 * pillPadding + pillText().advance(text_);
    if (icon_) width += pillIcon + pillIconGap;
    return {int(std::ceil(width)), int(std::ceil(std::max(pillHeight, pillText().lineHeight() + 8)))};
}

void TintedPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    // The colour references are resolved at paint time, so a repaint picks up whatever colour they
    // give by then.
    painter.setBrush(AppColors::withAlpha(fill_.resolve(), fillAlpha_));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    qreal x = pillPadding;
    const QColor content = content_.resolve();
    if (icon_) {
        IconPainter::paint(painter, *icon_, QRectF(x, (box.height() - pillIcon) / 2, pillIcon, pillIcon), content);
        x += pillIcon + pillIconGap;
    }
    // With an icon the text starts at 9 + 13 + 5 = 27. In a pill 76 wide that leaves 76 - 27 - 9 +
    // 1 = 41 for a text of 40: the spare pixel absorbs rounding.
    pillText().withColor(content).drawLine(painter, QRectF(x, 0, box.width() - x - pillPadding + 1, box.height()), text_);
}

LeaveButton::LeaveButton(Action onTap, QWidget* parent) : PressScale(0.96, parent) {
    // The caption is painted, not a child label, so the spoken name has to be set here.
    setSemanticLabel(QStringLiteral("Leave this phone"));
    setFocusRadius(leaveHeight / 2);
    setTapAction(std::move(onTap));
}

// Must measure the same word in the same style as paintFace() draws: a caption 28 wide gives a
// face of 44 by 20.
QSize LeaveButton::faceSizeHint() const {
    return {int(std::ceil(2 * leavePadding + AppText::badge().advance(QStringLiteral("Leave")))), int(leaveHeight)};
}

void LeaveButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withAlpha(AppColors::error(), leaveTint));
    painter.drawRoundedRect(face, face.height() / 2, face.height() / 2);
    AppText::badge().withColor(&AppColors::error).drawLine(painter, face, QStringLiteral("Leave"), Qt::AlignCenter);
}

}  // namespace detail

SharedChip::SharedChip(const SharedFrom& share, std::function<void()> onLeave, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenOf(share));
    auto* row = new QHBoxLayout(this);
    // The 20-pixel Leave button and the margins of 2 above and below add up to 24, the height of
    // the other pills, unless the text is taller. The left margin is wider because the icon stands
    // there, while the button sits close to the rounded right end.
    row->setContentsMargins(int(pillPadding), 2, 2, 2);
    row->setSpacing(chipSpacing);
    row->addWidget(new AppIcon(AppIcons::people, pillIcon, &AppColors::accent), 0, Qt::AlignVCenter);
    text_ = new StyledText(textOf(share), [] { return pillText().withColor(&AppColors::accent); });
    row->addWidget(text_, 0, Qt::AlignVCenter);
    leave_ = new detail::LeaveButton(std::move(onLeave));
    leave_->setMinimumTapSize(std::nullopt);
    row->addWidget(leave_, 0, Qt::AlignVCenter);
}

// The leave callback given to the constructor stays in use, so it must not depend on the details
// of one share.
void SharedChip::setShare(const SharedFrom& share) {
    setAccessibleName(spokenOf(share));
    text_->setText(textOf(share));
}

QString SharedChip::text() const { return text_->text(); }

QString SharedChip::textOf(const SharedFrom& share) {
    // The owner is named only for a share that doesn't come from a transfer; the end date is added
    // in both cases, as in "Kept after transfer · till Mar 7".
    QString text = share.fromTransfer ? QStringLiteral("Kept after transfer") : QStringLiteral("Shared by ") + shareOwnerName(share.ownerEmail);
    if (share.expiresAt) text += QStringLiteral(" · till ") + Fmt::date(*share.expiresAt);
    return text;
}

QString SharedChip::spokenOf(const SharedFrom& share) { return textOf(share) + QStringLiteral(". ") + shareUntil(share.expiresAt); }

void SharedChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Qt paints a parent before its children, so this tint lies under the icon, the text and the
    // button.
    painter.setBrush(AppColors::withAlpha(AppColors::accent(), chipTint));
    const QRectF box(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

RootChip::RootChip(QWidget* parent)
    : TintedPill(QStringLiteral("Root"), &AppIcons::key, &AppColors::accent, &AppColors::accent, chipTint, parent) {}

SettingUpNote::SettingUpNote(const RozorOdive& phone, QWidget* parent) : QWidget(parent) {
    // Each part keeps to the note's width itself: a layout measures its parts' heights at the
    // width it has, however narrow the widget that holds them, and the text wraps at its own.
    auto* column = new QVBoxLayout(this);
    // The gap above belongs to the note itself, so it goes away with the note when PhonePanel
    // deletes it.
    column->setContentsMargins(0, noteTop, 0, 0);
    column->setSpacing(0);
    line_ = new SettingUpLine(phone);
    line_->setMaximumWidth(noteWidth);
    column->addWidget(line_);
    column->addSpacing(noteGap);
    auto* text = new StyledText(note, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    text->setMaximumWidth(noteWidth);
    column->addWidget(text);
}

// The sentence under the line is the same for each phone, so just the progress line is told.
void SettingUpNote::setPhone(const RozorOdive& phone) { line_->setPhone(phone); }

namespace detail {

// ---- DetailBar

DetailBar::DetailBar(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    // actions_ is kept as a member because setPhone() needs its rename, restart and powerOff
    // callbacks each time it makes those buttons.
    back_ = new ToolbarButton({.icon = &AppIcons::chevronLeft, .label = QStringLiteral("Back"), .onTap = actions_.back});
    dot_ = new StatusDot(&AppColors::offline, dotSize);
    title_ = new TitleLine;
    // The label and icon are placeholders until setPhone() sets them from the phone's state.
    primary_ = new ToolbarButton({.icon = &AppIcons::power, .label = QStringLiteral("Start"), .onTap = actions_.primary, .primary = true});
    report_ = new AppIconButton(AppIcons::flag, actions_.report, QStringLiteral("Report a problem"), headerIconBox, headerIcon);
    more_ = new ToolbarButton({.icon = &AppIcons::moreVertical, .label = QStringLiteral("More"), .onTap = actions_.more});
    toolbar_ = new PaneToolbar({back_, dot_, title_}, {primary_, report_, more_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar_);
}

void DetailBar::setPhone(const RozorOdive& phone) {
    const bool own = !phone.sharedFrom;
    // A reconnecting phone counts as running, so Restart and Power off stay in the bar while the
    // connection comes back.
    const bool running = phone.status == DeviceStatus::online || phone.status == DeviceStatus::reconnecting;
    const bool busy = phone.status.isTransitional();

    // The bar holds only the controls in use; the toolbar deletes those it is no longer given,
    // so they are made again when they come back.
    const std::pair<bool, bool> shape{own, running};
    // shape_ starts empty and so differs from any pair: the first call fills the bar. When an own
    // phone starts, {true, false} becomes {true, true}, and Restart and Power off join the buttons
    // already there.
    if (shape != shape_) {
        shape_ = shape;
        QList<QWidget*> leading{back_, dot_, title_};
        if (own) {
            // The QPointer turns null once the toolbar has deleted the button, which is how a
            // missing one is noticed. A button still in the bar is reused when only the other half
            // of the shape changed.
            if (!rename_) rename_ = new AppIconButton(AppIcons::edit, actions_.rename, QStringLiteral("Rename"), headerIconBox, headerIcon);
            leading << rename_;
        }
        QList<QWidget*> trailing{primary_};
        if (running) {
            if (!restart_)
                restart_ = new ToolbarButton({.icon = &AppIcons::restart, .label = QStringLiteral("Restart"), .onTap = actions_.restart});
            if (!powerOff_)
                powerOff_ = new ToolbarButton({.icon = &AppIcons::power, .label = QStringLiteral("Power off"), .onTap = actions_.powerOff});
            trailing << restart_ << powerOff_;
        }
        trailing << report_ << more_;
        toolbar_->setLeading(leading);
        toolbar_->setTrailing(trailing);
    }

    dot_->setColor(QColor::fromRgba(phone.status.color()));
    dot_->setPulse(busy, dotPulse);
    dot_->setAccessibleName(phone.status.label());
    // The header knows title_ as a plain QWidget because TitleLine is local to this source; the
    // constructor puts nothing else there, so the cast holds.
    static_cast<TitleLine*>(title_)->setTexts(phone.name, phone.plan.name);
    if (rename_) rename_->setSemanticLabel(QStringLiteral("Rename ") + phone.name);
    // The caption and whether the button may be pressed come from the page's static functions, so
    // the bar keeps no rules of its own about payment or sharing.
    primary_->setLabel(DeviceDetailScreen::primaryLabel(phone));
    primary_->setIcon(running ? AppIcons::expand : AppIcons::power);
    primary_->setEnabled(DeviceDetailScreen::primaryEnabled(phone));
    if (powerOff_) powerOff_->setEnabled(!busy);
}

// ---- PhonePanel

PhonePanel::PhonePanel(std::function<void()> onOpen, std::function<void()> onRefresh, std::function<void()> onLeave,
                       QWidget* parent)
    : QWidget(parent), onRefresh_(std::move(onRefresh)), onLeave_(std::move(onLeave)) {
    // onOpen is installed once and moved into the picture. The other two callbacks stay members,
    // because setPhone() installs them again: refresh on each call, leave with each new
    // SharedChip.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new PressScale(0.97);
    picture_->setTapAction(std::move(onOpen));
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addSpacing(panelGap);
    pills_ = new WrapRow(pillGap);
    layout->addWidget(pills_);
    auto* card = new AppCard(column, {.padding = QMargins(18, 20, 18, 20), .face = ColorRef(&AppColors::surface1),
                                      .border = ColorRef(&AppColors::border)});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // The stretch takes spare height, so the card keeps its own height at the top.
    outer->addStretch(1);
}

// Before the first setPhone() there is no artwork, and the picture counts as fully opaque.
qreal PhonePanel::pictureOpacity() const {
    return artwork_ ? artwork_->opacity() : 1;
}

void PhonePanel::setPhone(const RozorOdive& phone, bool canRefresh) {
    const qreal height = DeviceArtwork::outlineHeightFor(pictureWidth);
    if (!artwork_) {
        artwork_ = DeviceArtwork::forDevice(phone, pictureWidth, height);
        picture_->setContent(artwork_);
    } else {
        artwork_->setInputs(DeviceArtwork::inputsFor(phone, pictureWidth, height));
    }
    const qreal opacity = phone.status == DeviceStatus::expired        ? expiredOpacity
                          : phone.status == DeviceStatus::provisioning ? settingUpOpacity
                                                                       : 1.0;
    artwork_->setOpacity(opacity);
    picture_->setSemanticLabel(QStringLiteral("Open ") + phone.name);
    // An empty action takes the long press away. It is set on each call because a phone may start
    // or stop between two of them.
    picture_->setLongPressAction(canRefresh ? onRefresh_ : PressScale::Action());

    // The list has two places, filled or empty, so a shared phone {"shared", ""} differs from a
    // rooted one {"", "root"}. pillShape_ starts with no entries and so differs even from {"",
    // ""}: the first call makes the pills.
    const QStringList shape{phone.sharedFrom ? QStringLiteral("shared") : QString(),
                            phone.rootEnabled ? QStringLiteral("root") : QString()};
    if (shape != pillShape_) {
        pillShape_ = shape;
        // The pills are made anew together with their pointers, so none of the pointers is left
        // naming a pill of the former row. RootChip gets no pointer because nothing in it changes.
        statusPill_ = new DeviceStatusBadge(phone.status);
        regionPill_ = new MetaPill(phone.region.name);
        androidPill_ = new MetaPill(phone.androidLabel);
        sharedChip_ = phone.sharedFrom ? new SharedChip(*phone.sharedFrom, onLeave_) : nullptr;
        QList<QWidget*> pills{statusPill_, regionPill_, androidPill_};
        if (sharedChip_) pills << sharedChip_;
        if (phone.rootEnabled) pills << new RootChip;
        pills_->setViews(pills);
    } else {
        statusPill_->setStatus(phone.status);
        regionPill_->setText(phone.region.name);
        androidPill_->setText(phone.androidLabel);
        // An equal shape means sharedChip_ exists exactly when phone.sharedFrom is set, so the
        // value can be read without another test.
        if (sharedChip_) sharedChip_->setShare(*phone.sharedFrom);
    }

    const bool settingUp = phone.status == DeviceStatus::provisioning;
    // The note lives as long as the phone is provisioning: made on the first such call, updated on
    // later ones, and deleted when the status moves on.
    if (settingUp && !note_) {
        note_ = new SettingUpNote(phone);
        // The pills' parent is the column made in the constructor, so its layout is a QVBoxLayout
        // and the note lands below the pills. Moving pills_ into another container would break
        // this cast.
        static_cast<QVBoxLayout*>(pills_->parentWidget()->layout())->addWidget(note_);
    } else if (!settingUp && note_) {
        delete note_;
        note_ = nullptr;
    } else if (note_) {
        note_->setPhone(phone);
    }
}

// ---- TileGrid

TileGrid::TileGrid(int columns, QWidget* parent) : QWidget(parent), columns_(std::max(1, columns)) {
    // Tells the parent's layout that the height is to be asked through heightForWidth(). The
    // column count is held at 1 or more above because layOut() divides by it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::setTiles(const QList<QWidget*>& tiles) {
    for (const QPointer<QWidget>& old : std::as_const(tiles_))
        if (old && !tiles.contains(old.data())) {
            // Deletion waits for the event loop, so the tile is hidden at once; otherwise it would
            // be painted over the new ones until then.
            old->hide();
            old->deleteLater();
        }
    tiles_.clear();
    for (QWidget* tile : tiles) {
        tiles_.append(tile);
        // setParent() hides a tile that comes from another parent, so show() has to follow it.
        tile->setParent(this);
        tile->show();
    }
    updateGeometry();
    // Placed right away, since a grid whose size stays the same gets no resize event.
    layOut(width(), true);
}

// The tile remains a child of this grid until someone reparents it, so the new holder must take it
// before this grid is destroyed.
void TileGrid::release(const QWidget* tile) {
    tiles_.removeIf([tile](const QPointer<QWidget>& held) { return held.data() == tile; });
    updateGeometry();
}

QList<QWidget*> TileGrid::placed() const {
    QList<QWidget*> shown;
    // isHidden() is true just for a tile hidden itself, so tiles count even while the page around
    // them isn't shown yet. An empty size hint means a width or height of zero or less.
    for (const QPointer<QWidget>& tile : tiles_)
        if (tile && !tile->isHidden() && !tile->sizeHint().isEmpty()) shown << tile.data();
    return shown;
}

// Returns the total height and moves tiles only when `apply` is set, so measuring and placing
// can't disagree. Five tiles in two columns with heights 40, 50, 30, 30 and 60 make rows of 50, 30
// and 60: 140 in all. Without tiles it is 0.
int TileGrid::layOut(int width, bool apply) const {
    const QList<QWidget*> shown = placed();
    const qreal cell = qreal(std::max(width, 0)) / columns_;
    int top = 0;
    for (qsizetype row = 0; row * columns_ < shown.size(); ++row) {
        int height = 0;
        for (qsizetype i = row * columns_; i < std::min<qsizetype>(shown.size(), (row + 1) * columns_); ++i)
            height = std::max(height, shown[i]->sizeHint().height());
        if (apply) {
            for (qsizetype i = row * columns_; i < std::min<qsizetype>(shown.size(), (row + 1) * columns_); ++i) {
                const int column = int(i - row * columns_);
                // Both edges are rounded, not the width, so neighbours meet without gap or
                // overlap: 100 in three columns gives edges 0, 33, 67 and 100.
                const int left = int(std::round(column * cell));
                const int right = int(std::round((column + 1) * cell));
                shown[i]->setGeometry(left, top, right - left, height);
            }
        }
        top += height;
    }
    return top;
}

// Row heights come from the tiles' size hints, so the result depends on the tiles and the column
// count, not on the width.
int TileGrid::heightForWidth(int width) const { return layOut(width, false); }

QSize TileGrid::sizeHint() const {
    int cell = 0;
    // The widest tile sets the wish for all columns: 110 in three columns asks for 330.
    for (QWidget* tile : placed()) cell = std::max(cell, tile->sizeHint().width());
    const int width = cell * columns_;
    return {width, layOut(width, false)};
}

QSize TileGrid::minimumSizeHint() const { return {0, 0}; }

// A tile that changes its wish (the proxy tile learning there are no proxies) asks again.
bool TileGrid::event(QEvent* event) {
    // Without a QLayout the grid must answer a child's updateGeometry() itself. It also places the
    // tiles here, because its own size may stay the same.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layOut(width(), true);
    }
    return QWidget::event(event);
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(event->size().width(), true);
}

}  // namespace detail
