/*
 * Builds and runs the two banners that ask for an answer: one for an invitation to use someone's
 * phone, one for the offer to take a phone over. The constructors lay out icon, texts and buttons
 * through shared helpers, and the base class keeps the asked height in step with the wrapped text.
 * A press locks both buttons and hands copies of the data to a static coroutine, which calls the
 * sharing state and toasts the outcome on the window's overlay. Taking a phone over passes through
 * a confirmation first. The end of the coroutine unlocks the buttons, provided the banner is still
 * there.
 */
#include "files/sharing_banners.h"

#include "api/api_exception.h"
#include "files/incoming_offers.h"
#include "files/share_duration.h"
#include "files/sharing_toasts.h"
#include "files/transfer_texts.h"
#include "models/shared_from.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/help_link.h"
#include "widgets/overlay_layer.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr QMargins bannerPadding{16, 14, 16, 14};
constexpr qreal bannerRadius = 16;
constexpr qreal bannerBorderAlpha = 0.25;
constexpr qreal bannerIconSize = 18;
constexpr int bannerIconGap = 10;
constexpr int bannerLineGap = 4;
constexpr int bannerButtonsGap = 12;
constexpr int bannerButtonGap = 8;
constexpr qreal bannerButtonHeight = 38;
constexpr qreal bannerButtonRadius = 12;
constexpr int bannerButtonMinWidth = 112;
constexpr int bannerMessageLines = 3;
constexpr int bannerDetailLines = 2;
constexpr int bannerLinkInset = -6;   // the link's icon lines up with the texts above it

// Names this area in the log and for the tasks started on life_.
const QString bannerArea = QStringLiteral("sharing");
const QString acceptHelpPath = QStringLiteral("/kb/accept-a-share");

// Each banner is one container, named by its first line.
class BannerAccessible final : public QAccessibleWidget {
public:
    explicit BannerAccessible(QWidget* banner) : QAccessibleWidget(banner, QAccessible::Grouping) {}
};

// Qt asks a factory about objects of many classes; nullptr leaves an object that is not a banner
// to the other factories. The cast to QWidget holds because both banner types derive from it.
QAccessibleInterface* bannerFactory(const QString&, QObject* object) {
    if (qobject_cast<InvitationBanner*>(object) || qobject_cast<TransferBanner*>(object))
        return new BannerAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installBannerAccessible() {
    // The static's initialiser runs once, on the first banner, so later banners pass straight
    // through.
    static const bool installed = [] {
        QAccessible::installFactory(bannerFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

StyledText* bannerMuted(const QString& text, ColorRef::Token color = &AppColors::textMuted) {
    return new StyledText(text, [color] { return AppText::bodySm().withColor(color); });
}

// The icon beside the first line; the lines below it start under that line.
QVBoxLayout* bannerColumn(QWidget* banner, const IconSpec& icon, const QString& title) {
    // The constructor argument installs this column as the banner's layout. Callers get only the
    // inner text layout back and reach the column through layout(), so both must stay a
    // QVBoxLayout.
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(bannerPadding);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(bannerIconGap);
    top->addWidget(new AppIcon(icon, bannerIconSize, &AppColors::accent), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(bannerLineGap);
    texts->addWidget(new StyledText(title, [] { return AppText::labelStrong(); }, true));
    top->addLayout(texts, 1);
    column->addLayout(top);
    return texts;
}

// The buttons at the end of the last row; `leading` (a link) at its start.
std::pair<SecondaryButton*, PrimaryButton*> answerButtons(QVBoxLayout* column, PressScale::Action decline,
                                                         PressScale::Action accept, QWidget* leading = nullptr) {
    // Both buttons start without a parent; adding the row to the installed column at the end gives
    // them the banner as parent, which then owns them.
    auto* declineButton = new SecondaryButton(QStringLiteral("Decline"), std::move(decline));
    auto* acceptButton = new PrimaryButton(QStringLiteral("Accept"), std::move(accept));
    declineButton->setButtonHeight(bannerButtonHeight);
    declineButton->setRadius(bannerButtonRadius);
    acceptButton->setButtonHeight(bannerButtonHeight);
    acceptButton->setRadius(bannerButtonRadius);
    declineButton->setMinimumWidth(bannerButtonMinWidth);
    acceptButton->setMinimumWidth(bannerButtonMinWidth);
    auto* row = new QHBoxLayout;
    row->setSpacing(bannerButtonGap);
    if (leading) {
        // Under the texts, beside the icon's column.
        row->addSpacing(int(bannerIconSize) + bannerIconGap - bannerButtonGap - bannerLinkInset);
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the buttons sit at the far end with or without a
    // leading link.
    row->addStretch(1);
    row->addWidget(declineButton);
    row->addWidget(acceptButton);
    column->addSpacing(bannerButtonsGap);
    column->addLayout(row);
    return {declineButton, acceptButton};
}

}  // namespace

// ---- Face

QSize SharingBanner::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // The plain hint knows nothing of the current width. Once there is one, the height comes from
    // the layout's height for that width: a narrower banner wraps into more lines and asks for
    // more height.
    if (width() > 0 && hasHeightForWidth()) hint.setHeight(heightForWidth(width()));
    return hint;
}

QSize SharingBanner::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    // The minimum follows the width too, or a tight parent could squeeze the banner below its
    // wrapped text.
    if (width() > 0 && hasHeightForWidth()) hint.setHeight(heightForWidth(width()));
    return hint;
}

void SharingBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both hints depend on the width, so the parent layout has to ask again when it changes. A
    // change of height alone leaves them as they were and would only cause another layout pass.
    if (event->size().width() != event->oldSize().width()) updateGeometry();
}

void SharingBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::withAlpha(AppColors::accent(), bannerBorderAlpha), 1));
    painter.setBrush(AppColors::accentTint());
    // A pen one unit wide is centred on the path. Moving each edge in by half a unit keeps the
    // whole border inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bannerRadius, bannerRadius);
}

// ---- Invitation

InvitationBanner::InvitationBanner(ShareInvitation invitation, QWidget* parent)
    : SharingBanner(parent), invitation_(std::move(invitation)) {
    // Comes before the accessible name is set, since setting it can already make Qt ask for the
    // banner's accessible interface.
    installBannerAccessible();
    setObjectName(QStringLiteral("invite-") + invitation_.id);
    setAccessibleName(title(invitation_));
    QVBoxLayout* texts = bannerColumn(this, AppIcons::people, title(invitation_));
    auto* column = static_cast<QVBoxLayout*>(layout());
    texts->addWidget(bannerMuted(invitation_.ownerEmail + QStringLiteral(" · ") + shareUntil(invitation_.expiresAt)));
    auto* help = new HelpLink(QStringLiteral("What accepting a share means"), Site::webBase() + acceptHelpPath);
    // setBusy() uses both pointers unchecked, and they are first set here, so nothing earlier in
    // the constructor may call it.
    std::tie(decline_, accept_) = answerButtons(
        column, [this] { answer(false); }, [this] { answer(true); }, help);
}

QString InvitationBanner::title(const ShareInvitation& invitation) {
    return shareOwnerName(invitation.ownerEmail) + QStringLiteral(" shared ") + invitation.deviceName + QStringLiteral(" with you");
}

QString InvitationBanner::refusal(const ApiException& error, const ShareInvitation& invitation) {
    // The two refusals the user can do something about get their own words; any other shows the
    // message the error carries.
    if (error.isShareExpired()) {
        // The service may leave out the owner's address (a closed account, say).
        return QStringLiteral("This invite has expired. Ask ") + shareOwnerName(invitation.ownerEmail, QStringLiteral("the owner")) +
               QStringLiteral(" to share again");
    }
    if (error.isEmailNotVerified()) return confirmEmailFirst;
    return error.message();
}

void InvitationBanner::setBusy(bool busy) {
    busy_ = busy;
    decline_->setEnabled(!busy);
    accept_->setEnabled(!busy);
}

void InvitationBanner::answer(bool accept) {
    // Drops a second press while an answer is under way, so one banner never has two requests
    // running.
    if (busy_) return;
    // Taken now: an accepted invitation reloads the list, and the banner is gone by the answer.
    AppState* state = &AppScope::read(this);
    // Locked before the task starts: if it ended at once, its unlocking would otherwise come first
    // and the banner would stay locked.
    setBusy(true);
    life_.start(send(state, OverlayLayer::rootOf(this), invitation_, accept), bannerArea, [this] { setBusy(false); });
}

QCoro::Task<> InvitationBanner::send(AppState* state, QPointer<OverlayLayer> overlay, ShareInvitation invitation, bool accept) {
    // The coroutine is static and takes its arguments by value, so it never touches the banner,
    // which may be deleted while the request runs. The state is a plain pointer and has to outlive
    // the request.
    try {
        if (accept) {
            co_await state->sharing().acceptInvitation(invitation.id);
            Toast::showIn(overlay, invitation.deviceName + QStringLiteral(" is in your Devices"), sharing_toasts::arrived());
        } else {
            // A declined invitation gets no toast; only an acceptance or a failure is told.
            co_await state->sharing().declineInvitation(invitation.id);
        }
    } catch (const ApiException& error) {
        Toast::showIn(overlay, refusal(error, invitation), ToastOptions::warning());
    } catch (...) {
        // Logged here, so that a banner still shown takes an answer again.
        detail::logDetachedFailure(bannerArea, std::current_exception());
    }
}

// ---- Ownership offer

TransferBanner::TransferBanner(OwnershipTransfer offer, QWidget* parent) : SharingBanner(parent), offer_(std::move(offer)) {
    installBannerAccessible();
    setObjectName(QStringLiteral("transfer-") + offer_.id);
    setAccessibleName(title(offer_));
    QVBoxLayout* texts = bannerColumn(this, AppIcons::phone, title(offer_));
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (const QString detail = detailLine(offer_); !detail.isEmpty()) {
        auto* line = new StyledText(detail, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true);
        // Long texts are capped, two lines here and three for the sender's message, so that one
        // offer cannot push the phones far down.
        line->setMaximumLines(bannerDetailLines);
        texts->addWidget(line);
    }
    if (!offer_.message.isEmpty()) {
        // Another account's words: plain text, never markup.
        auto* message = new StyledText(QStringLiteral("“") + offer_.message + QStringLiteral("”"),
                                       [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
        message->setMaximumLines(bannerMessageLines);
        texts->addWidget(message);
    }
    // Worked out once and captured as a bool, so the style needs no copy of the offer. The line
    // turns to the warning colour when someone keeps access to the phone.
    const bool warn = keepsAccess(offer_.carry);
    auto* access = new StyledText(accessLine(offer_), [warn] {
        return AppText::bodySm().withColor(warn ? &AppColors::warning : &AppColors::textMuted);
    }, true);
    texts->addWidget(access);
    // Decline answers straight away, while Accept goes through accept(), which asks for
    // confirmation first.
    std::tie(decline_, accept_) =
        answerButtons(column, [this] { answer(false); }, [this] { accept(); });
}

QString TransferBanner::title(const OwnershipTransfer& offer) {
    return shareOwnerName(offer.fromEmail) + QStringLiteral(" is giving you ") + offer.deviceName;
}

QString TransferBanner::detailLine(const OwnershipTransfer& offer) {
    QStringList parts;
    // Joining only the filled parts leaves no stray dots: with an empty summary the line is the
    // address, one dot and the countdown.
    for (const QString& part : {offer.fromEmail, offer.summary(), offer.countdown()})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

void TransferBanner::setBusy(bool busy) {
    busy_ = busy;
    decline_->setEnabled(!busy);
    accept_->setEnabled(!busy);
}

void TransferBanner::accept() {
    if (busy_) return;
    // Nothing is sent and busy_ stays false while the confirmation is open; anything but a yes
    // ends here.
    life_.start(confirmTakingPhone(this, offer_), bannerArea, [this](bool taking) {
        if (taking) answer(true);
    });
}

void TransferBanner::answer(bool accept) {
    // Checked again because Decline may have been pressed between accept() and the confirmed
    // answer.
    if (busy_) return;
    AppState* state = &AppScope::read(this);
    setBusy(true);
    life_.start(send(state, OverlayLayer::rootOf(this), offer_, accept), bannerArea, [this] { setBusy(false); });
}

QCoro::Task<> TransferBanner::send(AppState* state, QPointer<OverlayLayer> overlay, OwnershipTransfer offer, bool accept) {
    try {
        if (accept) {
            const QString note = co_await state->sharing().acceptOwnership(offer.id);
            // A note from the service replaces the standard sentence; an empty one means there is
            // nothing special to say.
            Toast::showIn(overlay, note.isEmpty() ? offer.deviceName + QStringLiteral(" is yours") : note,
                          sharing_toasts::arrived(&AppIcons::check));
        } else {
            co_await state->sharing().declineOwnership(offer.id);
        }
    } catch (const ApiException& error) {
        Toast::showIn(overlay, error.message(), ToastOptions::warning());
    } catch (...) {
        // Logged here, so that a banner still shown takes an answer again.
        detail::logDetachedFailure(bannerArea, std::current_exception());
    }
}
