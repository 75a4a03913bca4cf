/*
 * Looks up a share invite by its token, shows it in a sheet and lets the user accept it. A refused
 * lookup ends in a toast without a sheet; otherwise the invite's status, as found then, decides
 * between an Accept button and a line saying it is closed. Accepting runs through `actions_`:
 * success closes the sheet and shows a toast, while failure puts a text in `error_` and leaves the
 * sheet open. refresh() draws from `error_` and `actions_.busy()`, so it has to run after a change
 * to either for the user to see it.
 */
#include "files/share_invite_sheet.h"

#include "api/api_exception.h"
#include "files/share_duration.h"
#include "files/sharing_toasts.h"
#include "files/transfer_texts.h"
#include "models/shared_from.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/modal_route.h"
#include "widgets/overlay_layer.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr qreal linkIconSize = 28;
constexpr int linkTextGap = 8;
constexpr int linkSectionGap = 16;
constexpr int linkCloseGap = 6;

const QString linkArea = QStringLiteral("sharing");

}  // namespace

InviteLinkSheet::InviteLinkSheet(AppState& state, QString token, ApiShareInvite invite, QWidget* parent)
    : QWidget(parent), state_(&state), token_(std::move(token)), invite_(std::move(invite)),
      actions_(linkArea, {.busyAfterSuccess = true}) {
    const QString heading = title(invite_);
    setAccessibleName(heading);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppIcon(AppIcons::people, linkIconSize, &AppColors::accent), 0, Qt::AlignLeft);
    column->addSpacing(linkTextGap);
    column->addWidget(new StyledText(heading, [] { return AppText::titleXs(); }, true));
    column->addSpacing(linkTextGap);
    const std::optional<QDateTime> end = invite_.expiresAt();
    QString when = shareUntil(end ? std::optional(end->toLocalTime()) : std::nullopt) + u'.';
    // An invitation sent by account number carries no address: naming one would read "Invited as .",
    // so the sentence is left out and the end date stands alone.
    if (!invite_.email().isEmpty()) when += QStringLiteral(" Invited as ") + invite_.email() + u'.';
    column->addWidget(new StyledText(when, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
    errorLine_ = new StyledText(QString(), [] { return AppText::bodySm().withColor(&AppColors::error); }, true);
    // Starts at zero height so that a hidden error line leaves no hole; refresh() opens the gap
    // together with the line.
    errorGap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(errorGap_);
    column->addWidget(errorLine_);
    column->addSpacing(linkSectionGap);
    // The status is compared exactly, and any value but "pending" gets no button. From here on
    // `accept_` also serves as the sign that the invite can still be accepted: the leave button's
    // label, refresh() and accept() all test it.
    if (invite_.status() == u"pending") {
        accept_ = new PrimaryButton(QStringLiteral("Accept"), [this] { accept(); });
        column->addWidget(accept_);
    } else {
        column->addWidget(new StyledText(closedLine(invite_.status()),
                                         [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true));
    }
    column->addSpacing(linkCloseGap);
    // "Not now" defers a choice; an invite no longer open leaves none to defer.
    auto* leave = new AppTextButton(accept_ ? QStringLiteral("Not now") : QStringLiteral("Close"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    });
    leave->setColor(&AppColors::textSecondary);
    column->addWidget(leave, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(content, AppSheet::defaultPadding(), this));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last because it uses the error line, its gap, the button and the column's layout,
    // which must exist by now.
    refresh();
}

QString InviteLinkSheet::title(const ApiShareInvite& invite) {
    return shareOwnerName(invite.ownerEmail()) + QStringLiteral(" shared ") + invite.deviceName() +
           QStringLiteral(" with you");
}

// The constructor asks for this when the status is not "pending". Apart from "active", every
// status, even an unknown one, gets the general line.
QString InviteLinkSheet::closedLine(const QString& status) {
    if (status == u"active") return QStringLiteral("Already accepted. The phone is in your Devices.");
    return QStringLiteral("This invite isn't open any more.");
}

// The checks run top down, so an error that fits several gets the first text; one that fits none
// shows its own message.
QString InviteLinkSheet::lookupRefusal(const ApiException& error) {
    if (error.isShareExpired()) return QStringLiteral("This invite link has expired");
    if (error.isNotFound()) return QStringLiteral("This invite link isn't valid any more");
    if (error.isRouteMissing()) return QStringLiteral("Sharing isn't available on this server yet");
    return error.message();
}

// `email` is the address the invite was sent to, not the one signed in, and it matters just for
// the mismatch case.
QString InviteLinkSheet::acceptRefusal(const ApiException& error, const QString& email) {
    if (error.isInviteEmailMismatch()) {
        // Sent by account number, the invite names no address to sign in with.
        if (email.isEmpty()) return QStringLiteral("This invite is for another account. Sign in with that account to accept it.");
        return QStringLiteral("This invite is for ") + email + QStringLiteral(". Sign in with that account to accept it.");
    }
    if (error.isEmailNotVerified()) return confirmEmailFirst + u'.';
    if (error.isShareExpired()) return QStringLiteral("This invite has expired.");
    return error.message();
}

void InviteLinkSheet::refresh() {
    errorLine_->setText(error_.value_or(QString()));
    errorLine_->setVisible(error_.has_value());
    errorGap_->changeSize(0, error_ ? linkTextGap : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout does not notice a spacer's changeSize() by itself; without invalidating it, the old
    // gap height would stay in use.
    if (QLayout* column = errorLine_->parentWidget()->layout()) column->invalidate();
    if (accept_) {
        accept_->setLabel(actions_.busy() ? QStringLiteral("Accepting…") : QStringLiteral("Accept"));
        accept_->setEnabled(!actions_.busy());
    }
    // The error line comes and goes: the sheet is fitted to it again.
    updateGeometry();
    // Posted rather than sent, so the route handles it once control is back in the event loop. The
    // queue owns the event and deletes it.
    if (ModalRoute* route = ModalRoute::of(this)) QCoreApplication::postEvent(route, new QEvent(QEvent::LayoutRequest));
}

void InviteLinkSheet::accept() {
    // A second tap while a request runs, or a call on an invite without a button, ends here and
    // leaves the current error in place.
    if (actions_.busy() || !accept_ || !state_) return;
    error_.reset();
    const QString name = invite_.deviceName();
    const QString email = invite_.email();
    // The request captures its own copies of the state pointer and the token, not the sheet; the
    // two callbacks after it do use the sheet.
    actions_.start([state = state_, token = token_] { return state->sharing().acceptShareInvite(token); },
                   [this, name] {
                       // Found before the route closes, while the sheet is still in place to
                       // search from. The toast goes to this overlay because it has to outlast the
                       // sheet.
                       const QPointer<OverlayLayer> overlay(OverlayLayer::rootOf(this));
                       if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(true));
                       Toast::showIn(overlay, name + QStringLiteral(" is in your Devices"), sharing_toasts::arrived());
                   },
                   [this, email](const ActionFailure& failure) {
                       // A refusal by the service is worded for this invite; any other failure
                       // brings its own message.
                       error_ = failure.refusal ? acceptRefusal(*failure.refusal, email) : failure.message;
                       refresh();
                   });
    // Runs after start() so that the button can pick up the busy state, and it also removes the
    // error line of an earlier try.
    refresh();
}

QCoro::Task<> showShareInviteSheet(QWidget* context, QString token) {
    const QPointer<QWidget> caller(context);
    // Read before the first co_await, while `context` is known to exist.
    AppState* state = &AppScope::read(context);
    std::optional<ApiShareInvite> invite;
    try {
        invite = co_await state->sharing().shareInvite(token);
    } catch (const ApiException& error) {
        if (caller) Toast::show(caller, InviteLinkSheet::lookupRefusal(error), ToastOptions::warning());
        co_return;
    }
    if (!caller) co_return;
    // The builder holds copies of the token and the invite. Dereferencing `invite` is valid here
    // because a refused lookup has already returned.
    const AppSheetRoute::Builder build = [state, token, found = *invite](QWidget* scope) {
        return new InviteLinkSheet(*state, token, found, scope);
    };
    co_await showAppSheet(caller, build);
}
