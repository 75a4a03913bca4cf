// App links the shell follows, and every road that opens a phone.
#include "shell/app_shell.h"

#include "billing/subscription_screen.h"
#include "desktop/viewer_host.h"
#include "desktop/window_frame.h"
#include "files/incoming_offers.h"
#include "files/share_invite_sheet.h"
#include "files/sharing_banners.h"
#include "phones/device_detail_screen.h"
#include "shell/settings_dialog.h"
#include "account/approve_sign_in_screen.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "support/notification_settings_screen.h"
#include "support/support_thread.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QTimer>

namespace {

ToastOptions warningToast(const IconSpec* icon = &AppIcons::exclaim) {
    ToastOptions options;
    // Made from the colour function's address, not from a colour it returned. A null `icon` is
    // passed on as it is, which openPhone uses for a failed window.
    options.accent = ColorRef(&AppColors::warning);
    options.icon = icon;
    return options;
}

const QString linkArea = QStringLiteral("shell[link]");

// Awaits `opening`, then runs `settle` whether it ended or threw.
QCoro::Task<> settledAfter(QCoro::Task<> opening, std::function<void()> settle) {
    // Both parameters are taken by value, so the coroutine's frame owns them during the wait. The
    // exception travels on after `settle`, so the caller still learns that the opening failed.
    try {
        co_await std::move(opening);
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

// The wording of one kind of offer a link answers.
struct Answering {
    // Fits into "That ... isn't for this account", so it is a bare noun without an article.
    QString noun;
    QString declineTitle;
    QString declineMessage;
};

}  // namespace

// ---- Following a pending link

void AppShell::followPendingLink() {
    AppState& app = state();
    // Returning here leaves the link pending. The session and links subscription made in showEvent
    // calls again when either changes, so a link that came before sign-in is followed afterwards.
    if (!app.pendingLink() || !app.signedIn() || followingLink_) return;
    // Raised before the timer is set, so several state changes in the same turn schedule a single
    // followLink. It stays up until the opening has ended or thrown, which keeps links from
    // opening on top of each other.
    followingLink_ = true;
    QTimer::singleShot(0, this, [this] { followLink(); });
}

void AppShell::followLink() {
    // Taking the link removes it from the state, so it is followed once even if opening it fails.
    std::optional<AppLinkTarget> target = state().takePendingLink();
    if (!target) {
        // The link went away before the timer ran. The flag must come down before the next look,
        // or followPendingLink would refuse each later link.
        followingLink_ = false;
        return followPendingLink();
    }
    // A link kept while this one opened was told to us while we could not take it.
    life_.start(settledAfter(openLink(*target), life_.guard([this] { followingLink_ = false; })), linkArea,
                [this] { followPendingLink(); });
}

QCoro::Task<> AppShell::openLink(AppLinkTarget target) {
    // `target` is a by-value parameter and so lives in the coroutine's frame; the pointers get_if
    // returns stay valid across the waits below. Each kind returns from its own branch.
    if (auto* section = std::get_if<SectionLink>(&target)) {
        const auto index = ShellTab::ofSlug(section->section);
        // An unknown slug gives an empty optional: no section is selected, and the comparison with
        // devices below fails as well.
        if (index) select(*index);
        if (index == ShellTab::devices && !section->query.isEmpty()) {
            const DeviceListView view = DeviceListView::fromQuery(section->query);
            // The query may name a group, but the shell keeps the open group apart from the list
            // view. The group is therefore taken out of the view stored here and handed to
            // setOpenGroup instead.
            DeviceListView::Change withoutGroup;
            withoutGroup.group = std::optional<QString>();
            setListView(view.copyWith(withoutGroup));
            setOpenGroup(view.group());
        }
        co_return;
    }
    if (auto* phone = std::get_if<PhoneLink>(&target)) co_return co_await openLinkedPhone(phone->deviceId);
    if (auto* device = std::get_if<DeviceLink>(&target)) co_return co_await openLinkedPhone(device->deviceId);
    if (auto* share = std::get_if<ShareActionLink>(&target))
        co_return co_await answerFromLink(share->shareId, share->accept, true);
    if (auto* transfer = std::get_if<TransferActionLink>(&target))
        co_return co_await answerFromLink(transfer->transferId, transfer->accept, false);
    if (auto* settings = std::get_if<SettingsLink>(&target)) {
        // A settings name that isn't recognised opens the profile section instead of failing.
        const auto section = SettingsSections::named(state(), settings->section);
        co_return co_await showSettingsDialog(this, section.value_or(SettingsSection::profile));
    }
    if (std::holds_alternative<SupportLink>(target)) co_return select(ShellTab::support);
    if (std::holds_alternative<WalletLink>(target)) {
        // Dialogs and pages over the shell close first.
        if (Navigator* root = Navigator::rootOf(this)) root->popToFirst();
        co_return select(ShellTab::wallet);
    }
    if (std::holds_alternative<NotificationsLink>(target)) {
        co_await pushScreen(this, new NotificationSettingsScreen);
        co_return;
    }
    if (auto* ticket = std::get_if<TicketLink>(&target)) co_return co_await openSupportThread(this, ticket->ticketId);
    if (auto* invite = std::get_if<InviteLink>(&target)) co_return co_await showShareInviteSheet(this, invite->token);
    if (auto* request = std::get_if<SignInRequestLink>(&target)) co_return co_await approveSignIn(request->requestId);
}

QCoro::Task<> AppShell::openLinkedPhone(QString phoneId) {
    // Made before the wait and bound to life_, so the shell is touched afterwards only through
    // this guard. phoneId is copied in for the same reason.
    auto show = life_.guard([this, phoneId](bool onAccount) {
        if (onAccount) {
            // The record is looked up after the wait rather than before it, as loading may have
            // changed the list. If it is missing all the same, nothing opens.
            if (const RozorOdive* phone = state().phones().deviceOrNull(phoneId)) openDevice(*phone);
            return;
        }
        select(ShellTab::devices);
        Toast::show(this, QStringLiteral("That phone isn't on this account"), warningToast());
    });
    show(co_await state().phones().ensureDevice(phoneId));
}

QCoro::Task<> AppShell::approveSignIn(QString requestId) {
    co_await pushScreen(this, new ApproveSignInScreen(std::move(requestId)));
}

// ---- Answering a share or a transfer from a link

QCoro::Task<> AppShell::answerFromLink(QString id, bool accept, bool share) {
    // The shell can be destroyed during any of the waits below, so `self` is tested after each one
    // before a member is used.
    QPointer<AppShell> self(this);
    SharingArea& sharing = state().sharing();
    // Reads the lists anew on each call, so calling it again after a load finds what has just
    // arrived. The references it captures point into the coroutine's frame or the sharing area.
    const auto offerName = [&sharing, &id, share]() -> std::optional<QString> {
        if (share) {
            for (const auto& invitation : sharing.invitations())
                if (invitation.id == id) return invitation.deviceName;
            return std::nullopt;
        }
        for (const auto& offer : sharing.ownershipOffers())
            if (offer.id == id) return offer.deviceName;
        return std::nullopt;
    };
    // A link opened before the invitations came (the one the program started with, say) reads
    // them first: an expired invite asks its owner by name, and an accepted one names its phone.
    if (share && !offerName()) {
        co_await sharing.loadInvitations();
        if (!self) co_return;
    }
    std::optional<QString> name = offerName();
    // Known before the answer reloads the list.
    ShareInvitation invitation;
    // Copied out of the list because InvitationBanner::refusal needs it after the answer has
    // failed, when the list may have changed. An id that isn't found leaves it
    // default-constructed.
    if (share)
        for (const auto& known : sharing.invitations())
            if (known.id == id) invitation = known;
    // Only taking over a phone needs the full offer, for the confirmation that shows it. It is
    // looked up locally first and loaded once if it isn't there; if it is still missing, the road
    // ends with a toast in Devices.
    if (!share && accept) {
        auto offer = sharing.ownershipOffer(id);
        if (!offer) {
            co_await sharing.loadOwnershipOffers();
            if (!self) co_return;
            offer = self->state().sharing().ownershipOffer(id);
        }
        if (!offer) {
            select(ShellTab::devices);
            Toast::show(this, QStringLiteral("That offer isn't open for this account"), warningToast());
            co_return;
        }
        const bool taking = co_await confirmTakingPhone(this, *offer);
        if (!taking || !self) co_return;
        // Asked again, since the offer may have been loaded only a moment ago, after the first
        // look found no name.
        name = offerName();
    }
    const Answering words = share ? Answering{QStringLiteral("invitation"), QStringLiteral("Decline this share?"),
                                              QStringLiteral("The phone stays with its owner. They can share it again later.")}
                                  : Answering{QStringLiteral("offer"), QStringLiteral("Decline this transfer?"),
                                              QStringLiteral("The phone stays with the person offering it. They can "
                                                             "offer it again later.")};
    // Declining either kind asks first. Accepting a transfer was confirmed above, while accepting
    // a share goes ahead without a question.
    if (!accept) {
        ConfirmationOptions options;
        options.destructive = true;
        options.icon = &AppIcons::people;
        const bool confirmed =
            co_await showConfirmationSheet(this, QStringLiteral("Decline"), words.declineMessage, words.declineTitle, options);
        if (!confirmed || !self) co_return;
    }
    std::optional<QString> phoneId;
    QString note;
    // Only ApiException is turned into a toast. Any other exception leaves the coroutine, and for
    // a pending link settledAfter still lowers the flag.
    try {
        if (share && accept) {
            co_await sharing.acceptInvitation(id);
        } else if (share) {
            co_await sharing.declineInvitation(id);
        } else if (accept) {
            // The only one of the four answers that fills phoneId and note; the code further down
            // uses this to tell a taken phone from a shared one.
            const auto taken = co_await sharing.acceptOwnershipOffer(id);
            phoneId = taken.phoneId;
            note = taken.note;
        } else {
            co_await sharing.declineOwnership(id);
        }
    } catch (const ApiException& error) {
        if (!self) co_return;
        QString message = error.message();
        // The share cases come before the general ones, so an expired or answered invite keeps its
        // own wording. An error that matches no case shows its own message.
        if (share && error.isShareExpired())
            message = InvitationBanner::refusal(error, invitation);
        else if (share && error.isShareNotPending())
            message = QStringLiteral("This invite was already answered");
        else if (error.isNotFound() || error.isForbidden())
            message = QStringLiteral("That ") + words.noun + QStringLiteral(" isn't for this account");
        self->select(ShellTab::devices);
        Toast::show(self, message, warningToast());
        co_return;
    }
    if (!self) co_return;
    if (!accept) {
        select(ShellTab::devices);
        ToastOptions declined;
        declined.icon = &AppIcons::check;
        Toast::show(this, QStringLiteral("Declined"), declined);
        co_return;
    }
    // The record is used before the next wait, while the pointer still holds. The name falls back
    // in steps: the phone's own, then the offer's, then "The phone".
    const RozorOdive* record = phoneId ? state().phones().deviceOrNull(*phoneId) : nullptr;
    const QString shownName = record ? record->name : name.value_or(QStringLiteral("The phone"));
    ToastOptions done;
    done.accent = ColorRef(&AppColors::online);
    done.icon = &AppIcons::people;
    const QString message = share ? shownName + QStringLiteral(" is in your Devices")
                                  : (note.isEmpty() ? shownName + QStringLiteral(" is yours") : note);
    Toast::show(this, message, done);
    if (phoneId) {
        // Makes sure the taken phone is in the account's list before opening it. If it isn't
        // there, or was only shared, the road ends in Devices at the bottom.
        const bool onAccount = co_await state().phones().ensureDevice(*phoneId);
        if (!self) co_return;
        if (onAccount) {
            // Looked up once more, because `record` was read before the wait and may no longer be
            // valid.
            if (const RozorOdive* phone = state().phones().deviceOrNull(*phoneId)) {
                openDevice(*phone);
                co_return;
            }
        }
    }
    select(ShellTab::devices);
}

// ---- Opening phones

void AppShell::openDevice(const RozorOdive& phone) {
    // True means the phone is being held for its setup, so no page or window opens.
    if (holdForSetup(this, &phone)) return;
    // Copied before anything below can change the list that `phone` may refer into.
    const QString id = phone.id;
    switch (phone.status) {
    case DeviceStatus::online:
    case DeviceStatus::reconnecting:
        break;
    case DeviceStatus::maintenance:
        return pushIntoPane(id, new DeviceDetailScreen(id));
    case DeviceStatus::expired:
        // A phone shared by someone else shows its details when it has expired; only the account's
        // own phone leads to the subscription page.
        if (phone.sharedFrom) return pushIntoPane(id, new DeviceDetailScreen(id));
        return pushIntoPane(id, new SubscriptionScreen(id));
    default:
        state().phones().markUsed(id);
        break;
    }
    // Not waited for: openDevice returns at once, and the opening runs on under its own area name.
    detach(openPhone(id), QStringLiteral("shell[open]"));
}

QCoro::Task<> AppShell::openPhone(QString phoneId) {
    // May be null for a phone that isn't in the list, and holdForSetup is given that null as well.
    // Such a phone isn't stopped here; it goes to the pane.
    const RozorOdive* phone = state().phones().deviceOrNull(phoneId);
    if (holdForSetup(this, phone)) co_return;
    state().phones().markUsed(phoneId);
    const bool known = phone != nullptr;
    const bool windows = WindowFrame::enabled();
    const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    qInfo().noquote() << QStringLiteral("open phone: ") + phoneId + QStringLiteral(" (known=") + word(known) +
                             QStringLiteral(", windows=") + word(windows) + QStringLiteral(", pointer=true)");
    // A window needs a known phone, since its name is passed to the host. An unknown phone opens
    // in the pane even where windows are enabled.
    if (known && windows) {
        // The name is copied because `phone` may no longer be valid once the wait for the window
        // is over.
        const QString name = phone->name;
        auto shown = life_.guard([this, name](bool opened) {
            if (opened) {
                // The phone now has its own window, so the pane returns to its section and stops
                // counting as showing a phone.
                pane_->popToFirst();
                setShownPhone(std::nullopt);
            } else {
                Toast::show(this, QStringLiteral("Couldn't open a window for ") + name + QStringLiteral(". Try again"),
                            warningToast(nullptr));
            }
        });
        shown(co_await ViewerHost::instance().open(phoneId, name));
        co_return;
    }
    pushIntoPane(phoneId, new DeviceStage(phoneId));
}

void AppShell::pushIntoPane(const QString& phoneId, QWidget* page) {
    if (!pane_) {
        // This method owns `page` from the call on, so it has to delete the page when there is no
        // pane to take it.
        delete page;
        return;
    }
    // The pop comes first because removing an earlier phone's page can run paneChanged, which
    // clears the shown phone when its page isn't in the stack. Setting the new id before the pop
    // would lose it, as the new page isn't pushed yet.
    pane_->popToFirst();
    setShownPhone(phoneId);
    shownPage_ = page;
    pane_->push(page, Navigator::Transition::paneFade);
}

// The phone's page left the pane (popped, or gone otherwise): no phone is shown any more.
void AppShell::paneChanged() {
    if (!shownPhone_) return;
    // Starts at 1 because page 0 is the section stack itself. The phone still counts as shown
    // while other pages lie over its own. If its page was deleted, the QPointer is null and the
    // phone is cleared.
    for (int i = 1; i < pane_->depth(); ++i)
        if (shownPage_ && pane_->pageAt(i) == shownPage_) return;
    setShownPhone(std::nullopt);
}

void AppShell::phoneWindowFailed(const QString& phoneId, const QString& reason) {
    // The phone may have left the list by the time its window fails, so the toast can do without
    // the record and then begins with "That phone: ".
    const RozorOdive* phone = state().phones().deviceOrNull(phoneId);
    const QString name = phone ? phone->name : QStringLiteral("That phone");
    Toast::show(this, name + QStringLiteral(": ") + reason, warningToast());
}
