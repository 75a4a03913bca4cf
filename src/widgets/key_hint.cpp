#include "widgets/key_hint.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/shadows.h"
#include "widgets/control_hints.h"
#include "widgets/navigator.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int badgeMinimumSide = 18;
constexpr int badgePaddingX = 5;
constexpr int badgePaddingY = 1;
constexpr qreal badgeRadius = 5;
constexpr qreal badgeTextSize = 10.5;
constexpr qreal badgeLineHeight = 1.2;

AppTextStyle badgeStyle() {
    return AppText::monoXs().withSize(badgeTextSize).withWeight(700).withHeight(badgeLineHeight).withColor(&AppColors::onAccent);
}

int badgeShadowReach() { return int(std::ceil(Shadows::extent(Shadows::card()))); }

}  // namespace

KeyBadge::KeyBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QSize KeyBadge::boxSize() const {
    const AppTextStyle style = badgeStyle();
    const int width = int(std::ceil(style.advance(text_))) + 2 * badgePaddingX;
    const int height = int(std::ceil(style.lineHeight())) + 2 * badgePaddingY;
    return {std::max(badgeMinimumSide, width), std::max(badgeMinimumSide, height)};
}

QRect KeyBadge::boxRect() const {
    const int reach = badgeShadowReach();
    return QRect(QPoint(reach, reach), boxSize());
}

QSize KeyBadge::sizeHint() const { return boxSize() + QSize(2, 2) * badgeShadowReach(); }

void KeyBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    Shadows::paint(p, Shadows::card(), box, badgeRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(box, badgeRadius, badgeRadius);
    badgeStyle().drawLine(p, box.adjusted(badgePaddingX, 0, -badgePaddingX, 0), text_, Qt::AlignCenter);
}

KeyHint::KeyHint(const QString& text, QWidget* child, Qt::Alignment alignment, QPoint offset, QWidget* parent)
    : SingleChildFrame(child, parent), text_(text), alignment_(alignment), offset_(offset) {
    if (text_.isEmpty()) return;
    ControlHints::ensure();
    connect(&ControlHints::instance(), &ControlHints::showingChanged, this, &KeyHint::follow);
}

KeyHint::~KeyHint() { dropBadge(); }

// Later, not now: the badge is a sibling of whatever the window is going through (hiding or
// deleting its children).
void KeyHint::dropBadge() {
    watchAncestors(false);
    if (!badge_) return;
    badge_->hide();
    badge_->deleteLater();
    badge_ = nullptr;
}

void KeyHint::showEvent(QShowEvent* event) {
    SingleChildFrame::showEvent(event);
    follow();
}

void KeyHint::hideEvent(QHideEvent* event) {
    SingleChildFrame::hideEvent(event);
    follow();
}

void KeyHint::moveEvent(QMoveEvent* event) {
    SingleChildFrame::moveEvent(event);
    place();
}

void KeyHint::resizeEvent(QResizeEvent* event) {
    SingleChildFrame::resizeEvent(event);
    place();
}

void KeyHint::follow() {
    const bool wanted = !text_.isEmpty() && ControlHints::showing() && isVisible();
    if (!wanted) {
        dropBadge();
        return;
    }
    QWidget* const home = host();
    if (badge_ && badge_->parentWidget() != home) dropBadge();
    if (!badge_) {
        badge_ = new KeyBadge(text_, home);
        badge_->show();
        watchAncestors(true);
    }
    place();
}

QWidget* KeyHint::host() const {
    for (QWidget* w = const_cast<KeyHint*>(this); w; w = w->parentWidget())
        if (qobject_cast<Navigator*>(w->parentWidget())) return w;
    return window();
}

void KeyHint::watchAncestors(bool on) {
    for (const QPointer<QWidget>& ancestor : std::as_const(watched_))
        if (ancestor) ancestor->removeEventFilter(this);
    watched_.clear();
    if (!on) return;
    const QWidget* const home = host();
    for (QWidget* w = parentWidget(); w && w != home; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
    }
}

bool KeyHint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) place();
    return SingleChildFrame::eventFilter(watched, event);
}

void KeyHint::place() {
    if (!badge_) return;
    const QRect box = badge_->boxRect();
    const QSize inner = box.size();
    // Placed on the child's box, which may be smaller than ours.
    const QWidget* marked = child() ? child() : this;
    const QSize outer = marked->size();
    int x = (outer.width() - inner.width()) / 2;
    if (alignment_ & Qt::AlignLeft) x = 0;
    if (alignment_ & Qt::AlignRight) x = outer.width() - inner.width();
    int y = (outer.height() - inner.height()) / 2;
    if (alignment_ & Qt::AlignTop) y = 0;
    if (alignment_ & Qt::AlignBottom) y = outer.height() - inner.height();
    const QPoint at = marked->mapTo(badge_->parentWidget(), QPoint(x, y) + offset_) - box.topLeft();
    badge_->move(at);
    badge_->raise();
}
