/*
 * Builds the row at the foot of the sidebar and keeps its switch button in place. The constructor
 * nests avatar and name inside one pressable area and hands the two callbacks to the area and the
 * button. The button is a sibling outside the layout, so resize and layout events place it by hand
 * from the area's geometry. setIdentity fills the row and picks which page of the name stack
 * shows, and shownName reads that page back.
 */
#include "widgets/sidebar_identity.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/account_avatar.h"
#include "widgets/app_theme.h"
#include "widgets/shimmer.h"
#include "widgets/sidebar_rows.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>

#include <cmath>

namespace {

constexpr QMargins identityMargin{12, 8, 12, 12};
constexpr int identitySpaceAbove = 6;
// Shared by the row's margins and placeSwitch(), so the button lands on the space reserved for it.
constexpr int identityInset = 8;
constexpr int identityAvatarSize = 26;
constexpr int identityAvatarGap = 10;
constexpr qreal identityNameSize = 12.5;
constexpr int identitySwitchIcon = 16;
constexpr int identitySwitchSpace = 4;

}  // namespace

// A null, empty or hidden widget gives (0, 0), which a caller can't tell from a widget really at
// the window's corner.
QPoint windowPositionOf(const QWidget* widget) {
    if (!widget || widget->size().isEmpty() || !widget->isVisible()) return {};
    return widget->mapTo(widget->window(), QPoint(0, 0));
}

SidebarIdentity::SidebarIdentity(std::function<void(QPoint)> onOpen, std::function<void(QWidget*)> onSwitch, QWidget* parent)
    : QWidget(parent), area_(new PressScale(0.99)),
      switch_(new SidebarIconButton(AppIcons::swap, identitySwitchIcon, QSizeF(identitySwitchIcon + 2 * identitySwitchSpace, identitySwitchIcon + 2 * identitySwitchSpace),
                                    0.9, &AppColors::textSecondary, QStringLiteral("Switch account"))),
      avatar_(new AccountAvatar(QStringLiteral("?"), identityAvatarSize, true)), name_(new QStackedWidget),
      nameText_(new StyledText(QString(), [] { return AppText::label().withSize(identityNameSize).withColor(&AppColors::textSecondary); })) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(identityInset, identityInset, identityInset, identityInset);
    row->setSpacing(0);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    row->addSpacing(identityAvatarGap);
    auto* skeleton = new QWidget;
    auto* skeletonRow = new QHBoxLayout(skeleton);
    skeletonRow->setContentsMargins(0, 0, 0, 0);
    skeletonRow->addWidget(new Shimmer(new SkeletonBlock(110, 12, 6)), 0, Qt::AlignLeft | Qt::AlignVCenter);
    skeletonRow->addStretch(1);
    // The order matters: setIdentity() and shownName() count on page 0 being the skeleton and page
    // 1 the name.
    name_->addWidget(skeleton);
    name_->addWidget(nameText_);
    name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rounded up so a fractional line height isn't cut; one fixed height for both pages keeps the
    // row from jumping when loading ends.
    name_->setFixedHeight(int(std::ceil(nameText_->textStyle().lineHeight())));
    row->addWidget(name_, 1, Qt::AlignVCenter);
    // The switch button's place at the row's end. The button itself lies over the area as a
    // sibling: inside it, the area's label would hide it from screen readers.
    row->addSpacing(switch_->sizeHint().width());
    area_->setContent(content);
    area_->setSemanticLabel(QStringLiteral("Account and settings"));
    area_->setFocusRadius(10);
    area_->setTapAction([this, onOpen = std::move(onOpen)] {
        // The menu opens at the corner of the whole area, its margins included.
        if (onOpen) onOpen(windowPositionOf(this));
    });
    switch_->setTapAction([this, onSwitch = std::move(onSwitch)] {
        if (onSwitch) onSwitch(switch_);
    });

    auto* layout = new QHBoxLayout(this);
    // The top margin is 8 + 1 + 6 = 15: the outer margin, the divider that paintEvent() draws, and
    // the space under it.
    layout->setContentsMargins(identityMargin.left(), identityMargin.top() + 1 + identitySpaceAbove, identityMargin.right(), identityMargin.bottom());
    layout->setSpacing(0);
    layout->addWidget(area_, 1);
    // Parented without joining the layout, then raised so that it lies above the area and gets its
    // own clicks.
    switch_->setParent(this);
    switch_->raise();
}

void SidebarIdentity::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSwitch();
}

bool SidebarIdentity::event(QEvent* event) {
    // The name's line follows the text scale.
    if (event->type() == AppTheme::rebuildEvent()) name_->setFixedHeight(int(std::ceil(nameText_->textStyle().lineHeight())));
    const bool handled = QWidget::event(event);
    // The area can move or change size while this widget's own size stays, so resizeEvent() alone
    // would miss it.
    if (event->type() == QEvent::LayoutRequest) placeSwitch();
    return handled;
}

// At the end of the area's row, inside its inset.
void SidebarIdentity::placeSwitch() {
    const QRect area = area_->geometry();
    const QSize size = switch_->sizeHint();
    // QRect::right() is left + width - 1, hence the + 1. With an area from x 12, 216 wide, and a
    // 24 wide button: 227 + 1 - 8 - 24 = 196, which leaves the inset of 8 free at the end.
    switch_->setGeometry(area.right() + 1 - identityInset - size.width(), area.top() + (area.height() - size.height()) / 2, size.width(),
                         size.height());
}

void SidebarIdentity::setIdentity(const QString& initials, const QString& displayName, bool loading,
                                  const std::optional<QByteArray>& photo) {
    avatar_->setInitials(initials);
    avatar_->setPhoto(photo);
    avatar_->setLoading(loading);
    nameText_->setText(displayName);
    // The name is set even while loading, but stays hidden behind the skeleton until a call with
    // loading false.
    name_->setCurrentIndex(loading ? 0 : 1);
}

// Empty while the skeleton shows, even if a name is already set.
QString SidebarIdentity::shownName() const { return name_->currentIndex() == 1 ? nameText_->text() : QString(); }

void SidebarIdentity::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(identityMargin.left(), identityMargin.top(), width() - identityMargin.left() - identityMargin.right(), 1),
               AppColors::divider());
}
