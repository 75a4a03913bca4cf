/*
 * Shows that setting up or renewing a phone failed, and offers the next step. One flag, removed,
 * selects between two cases: the payment was refunded and the phone is gone, or the renewal failed
 * and the phone is kept. The flag decides the title, the text, the button's label and where the
 * button leads. The constructor builds the widgets once inside a Frame, and setFailure later
 * changes their texts in place.
 */
#include "phones/provisioning_parts.h"

#include "billing/subscription_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace provisioning {

namespace {

constexpr int badgeSide = 62;
constexpr qreal badgeRadius = 10;
constexpr qreal badgeAlpha = 0.12;
constexpr int badgeIcon = 26;
constexpr int badgeGap = 28;
constexpr int bodyGap = 12;
constexpr qreal bodySize = 13;
constexpr qreal bodyLineHeight = 1.5;
constexpr int buttonGap = 10;
constexpr int backHeight = 44;
constexpr int bottomGap = 24;

}  // namespace

namespace {

class ErrorBadge final : public QWidget {
public:
    explicit ErrorBadge(QWidget* parent = nullptr) : QWidget(parent) {
        // The badge is decoration, so mouse events pass through it to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(badgeSide, badgeSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(AppColors::error(), badgeAlpha));
        painter.drawRoundedRect(rect(), badgeRadius, badgeRadius);
        // Centres the icon in the badge: (62 - 26) / 2 leaves 18 on each side.
        const QRectF icon((width() - badgeIcon) / 2.0, (height() - badgeIcon) / 2.0, badgeIcon, badgeIcon);
        IconPainter::paint(painter, AppIcons::exclaim, icon, AppColors::error());
    }
};

}  // namespace

FailedBody::FailedBody(const QString& deviceId, const QString& name, bool removed, QWidget* parent)
    : QWidget(parent), deviceId_(deviceId), name_(name), removed_(removed), frame_(new Frame(this)) {
    // This space weighs 2 and the one after the text weighs 3, so in a tall window 100 spare
    // pixels are split into 40 above the badge and 60 below the text.
    frame_->addFlexible(2);
    frame_->addWidget(new ErrorBadge);
    frame_->addSpacing(badgeGap);
    // The style is given as a function because it depends on the window's size, which can change
    // after this constructor has run.
    title_ = linedText(titleFor(name, removed), [this] { return Scale::of(this).titleStyle(); });
    // The empty alignment lets the label fill the column's width instead of shrinking to its own
    // size.
    frame_->addWidget(title_, {});
    frame_->addSpacing(bodyGap);
    body_ = linedText(bodyFor(name, removed), [] {
        // The line height is 13 * 1.5 = 19.5.
        return AppText::interfaceStyle(400, bodySize, bodySize * bodyLineHeight, &AppColors::textSecondary);
    });
    frame_->addWidget(body_, {});
    frame_->addFlexible(3);
    button_ = new PrimaryButton(removed ? QStringLiteral("Try again") : QStringLiteral("Retry renew"), [this] { primary(); });
    button_->setButtonHeight(buttonHeight);
    button_->setFullWidth(true);
    frame_->addWidget(button_, {});
    frame_->addSpacing(buttonGap);
    auto* back = new AppTextButton(QStringLiteral("Back to devices"), [this] { backToDevices(); });
    back->setColor(&AppColors::textSecondary);
    back->setTextStyle(AppText::buttonSm());
    back->setMinimumTapSize(QSizeF(0, backHeight));
    frame_->addWidget(back);
    frame_->addSpacing(bottomGap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

QString FailedBody::titleFor(const QString& name, bool removed) {
    return removed ? QStringLiteral("We couldn't build\nyour Cloud Phone") : QStringLiteral("We couldn't bring\n") + name + QStringLiteral(" back");
}

QString FailedBody::bodyFor(const QString& name, bool removed) {
    if (removed)
        return QStringLiteral("Your payment has been refunded in full and ") + name +
               QStringLiteral(" has been removed. Nothing was charged.");
    return QStringLiteral("Your data is safe: ") + name +
           QStringLiteral(" and everything on it are exactly as they were. Retry the renewal when you're ready.");
}

// Does nothing when neither value changed, so repeated updates with the same failure cause no new
// layout.
void FailedBody::setFailure(const QString& name, bool removed) {
    if (name == name_ && removed == removed_) return;
    name_ = name;
    removed_ = removed;
    refresh();
}

void FailedBody::refresh() {
    title_->setText(titleFor(name_, removed_));
    body_->setText(bodyFor(name_, removed_));
    // These two labels are also written in the constructor, so a change to one place must be made
    // in the other.
    button_->setLabel(removed_ ? QStringLiteral("Try again") : QStringLiteral("Retry renew"));
}

void FailedBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title's size follows the window.
    title_->updateGeometry();
}

void FailedBody::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }

// A removed phone has nothing left to renew, so the button leads to the store. Otherwise it leads
// to the subscription page of the phone that was kept.
void FailedBody::primary() {
    if (removed_) return AppShell::home(this, ShellTab::store);
    // Back on Devices, then the subscription over the whole shell, so the renewal is one step away.
    const QPointer<Navigator> root = Navigator::rootOf(this);
    // The id and the root navigator are fetched before the switch to Devices, which may take this
    // page away. Nothing after home() reads a member of this object, and the page is pushed only
    // if the navigator still exists.
    const QString id = deviceId_;
    AppShell::home(this, ShellTab::devices);
    if (root) detach(pushScreen(root, new SubscriptionScreen(id, false)), QStringLiteral("provisioning"));
}

void FailedBody::backToDevices() { AppShell::home(this, ShellTab::devices); }

}  // namespace provisioning
