// The security page: the passkeys section, adding a passkey (re-authenticating when the service
// asks) and removing one.
#include "account/security_screen.h"

#include "account/security_sheets.h"
#include "api/api_exception.h"
#include "platform/passkey_authenticator.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_text_button.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/keyed_slot.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

constexpr qreal pkLoadingSpinner = 16;
const QString pkPasskeysArea = QStringLiteral("security[passkeys]");

// What a load of the passkeys came to: the list (none where the service keeps no list), or a
// refusal, after which what was shown stays. Nothing when the state was shut down meanwhile.
struct PasskeysLoad {
    std::optional<QList<ApiPasskey>> list;
    bool refused = false;
};

// How adding a passkey ended, worded for its toast: nothing to tell when the user backed out or
// the state was shut down meanwhile.
struct PasskeyAdded {
    // An empty message is the signal for silence: addPasskey() then resets its row and shows no
    // toast.
    QString message;
    ToastOptions options = ToastOptions::failure();
    bool added = false;
};

// The words for what ended an attempt to add a passkey; what no one expects is logged.
PasskeyAdded pkWorded(std::exception_ptr failure) {
    PasskeyAdded ended;
    try {
        // Rethrowing lets one list of handlers sort a failure that was caught elsewhere. The
        // pointer must hold an exception. The two empty handlers keep the default result, which
        // has no message and is not marked as added.
        std::rethrow_exception(failure);
    } catch (const PasskeyCancelled&) {
    } catch (const StateDisposed&) {
    } catch (const PasskeyFailed& error) {
        ended.message = QStringLiteral("Passkey failed: ") + error.message();
        ended.options = ToastOptions::warning();
    } catch (const PasskeyUnavailable&) {
        ended.message = QStringLiteral("Passkeys aren't available on this device yet");
        ended.options = ToastOptions::warning();
    } catch (const ApiException& error) {
        if (error.isPasskeyNotPermitted()) {
            ended.message = QStringLiteral("This device was signed in by your phone. Add passkeys from a device you signed in to directly");
        } else if (error.isReauthRequired()) {
            // Reached when the service wants a fresh proof of identity and the page could not ask
            // for one; otherwise addPasskey() opens the re-authentication sheet instead of wording
            // the refusal.
            ended.message = QStringLiteral("For your security, sign out and sign in again, then add the passkey");
        } else {
            ended.message = error.message();
        }
    } catch (...) {
        detail::logDetachedFailure(pkPasskeysArea, failure);
    }
    return ended;
}

// The challenge a new passkey is registered with; else the service's refusal, which may ask who
// it is first, or how any other failure ended the attempt.
struct PasskeyChallenge {
    // pkChallenge() fills exactly one of the three. After pkChallengeAndEnrol() the challenge has
    // been used up, so what is left is either a refusal or an ended attempt.
    std::optional<QJsonObject> challenge;
    std::optional<ApiException> refusal;
    std::optional<PasskeyAdded> ended;
};

QCoro::Task<PasskeyChallenge> pkChallenge(QPointer<AppState> state) {
    try {
        QJsonObject challenge = co_await state->accounts().passkeyChallenge();
        co_return PasskeyChallenge{std::move(challenge), std::nullopt, std::nullopt};
    } catch (const ApiException& error) {
        // A refusal is handed on unworded, because the caller must first see whether proving who
        // the user is could get past it.
        co_return PasskeyChallenge{std::nullopt, error, std::nullopt};
    } catch (...) {
        co_return PasskeyChallenge{std::nullopt, std::nullopt, pkWorded(std::current_exception())};
    }
}

QCoro::Task<PasskeyAdded> pkRegister(QPointer<AppState> state, QJsonObject challenge) {
    try {
        // The state may have gone while the user was proving who they are. Throwing StateDisposed
        // sends that case through pkWorded() like any other shutdown, so it ends without a
        // message.
        if (!state) throw StateDisposed();
        co_await state->accounts().addPasskey(std::move(challenge));
        co_return PasskeyAdded{QStringLiteral("Passkey added"), {}, true};
    } catch (...) {
        co_return pkWorded(std::current_exception());
    }
}

// The challenge and, when it came, the passkey made with it: made even if the page goes meanwhile,
// since the user has already asked for it.
QCoro::Task<PasskeyChallenge> pkChallengeAndEnrol(QPointer<AppState> state) {
    PasskeyChallenge got = co_await pkChallenge(state);
    // The exchange moves the challenge out and leaves none behind, so it is used for one
    // registration only. Without a challenge, the refusal or the ended attempt passes through
    // unchanged.
    if (got.challenge) got.ended = co_await pkRegister(state, *std::exchange(got.challenge, std::nullopt));
    co_return got;
}

// The passkey made with the challenge that proving who it is gave; backing out ends it untold.
QCoro::Task<PasskeyAdded> pkEnrolAfter(QCoro::Task<std::optional<QJsonObject>> proven, QPointer<AppState> state) {
    const std::optional<QJsonObject> challenge = co_await std::move(proven);
    if (!challenge) co_return PasskeyAdded{};
    co_return co_await pkRegister(state, *challenge);
}

// Two kinds of "none" are kept apart: an empty outer optional means the state was shut down, while
// a load whose list is empty and not refused means the service keeps no list.
QCoro::Task<std::optional<PasskeysLoad>> pkLoad(QPointer<AppState> state) {
    try {
        std::optional<QList<ApiPasskey>> list = co_await state->accounts().loadPasskeys();
        co_return PasskeysLoad{std::move(list), false};
    } catch (const ApiException&) {
        co_return PasskeysLoad{std::nullopt, true};
    } catch (const StateDisposed&) {
        co_return std::nullopt;
    }
}

}  // namespace

// Joins the dates that are known, in local time: both give "Added … · Last used …", one stands
// alone, and with neither the line falls back to "Passkey" so that it is not blank.
QString SecurityScreen::passkeyDetail(const ApiPasskey& passkey) {
    QStringList parts;
    if (const auto created = passkey.createdAt()) parts << QStringLiteral("Added ") + Fmt::date(created->toLocalTime());
    if (const auto used = passkey.lastUsedAt()) parts << QStringLiteral("Last used ") + Fmt::date(used->toLocalTime());
    return parts.isEmpty() ? QStringLiteral("Passkey") : parts.join(QStringLiteral(" · "));
}

// Brings the whole section in line with the account and this page's flags. The order matters: the
// group is placed first, since building it replaces the row pointers that the lines after it write
// to.
void SecurityScreen::refreshPasskeys() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    const bool countLoading = accounts.accountLoading();
    passkeyCountText_->setText(QString::number(accounts.passkeyCount()));
    // The number and its shimmer share the place, and one of them is visible at any time.
    passkeyCountText_->setVisible(!countLoading);
    passkeyCountShimmer_->setVisible(countLoading);
    unsupportedNote_->setVisible(unsupported_);

    // The group is made again when its rows change: loading, the count alone, or the passkeys listed.
    QString key = loading_ ? QStringLiteral("loading") : QStringLiteral("count");
    if (!loading_ && passkeys_) {
        QStringList ids;
        for (const ApiPasskey& passkey : *passkeys_) ids << passkey.id();
        // The key holds the ids in order, so adding, removing or reordering passkeys rebuilds the
        // rows. Ids a and b give "list", a, b on separate lines, and an empty list still differs
        // from "count". Labels are left out: a renamed passkey keeps its row and has its text
        // updated below.
        key = QStringLiteral("list\n") + ids.join(u'\n');
    }
    passkeysSlot_->place(key, [this] { return passkeysGroup(); });
    // The value is set here and not in the builder, because a changed count alone leaves the key,
    // and so the row, as it was.
    if (countRow_) countRow_->setValue(QString::number(accounts.passkeyCount()));
    if (passkeys_) {
        // Rows and passkeys are matched by position, as passkeysGroup() adds one row per passkey
        // in list order. Checking both lengths keeps the index valid when there are fewer rows
        // than passkeys, or the reverse.
        for (qsizetype i = 0; i < passkeyRows_.size() && i < passkeys_->size(); ++i) {
            const ApiPasskey& passkey = passkeys_->at(i);
            const QString label = passkey.label().isEmpty() ? QStringLiteral("Passkey") : passkey.label();
            passkeyRows_[i]->setLabel(label);
            passkeyRows_[i]->setStatus(passkeyDetail(passkey));
            // The buttons all read "Remove", so the description tells assistive technology which
            // passkey each one belongs to.
            if (auto* remove = passkeyRows_[i]->findChild<AppTextButton*>()) remove->setAccessibleDescription(label);
        }
    }
    // The row is built without a label, so this has to follow place(), which may just have made a
    // new one.
    addRow_->setLabel(adding_ ? QStringLiteral("Adding…") : QStringLiteral("Add a passkey"));
    addRow_->setChevron(!adding_);
}

// Builds the rows for one of three states: loading, a bare count, or the list. It records the new
// row pointers as it goes, while most texts are filled in afterwards by refreshPasskeys().
QWidget* SecurityScreen::passkeysGroup() {
    // The old pointers belong to the group being replaced. They are dropped first, so that a state
    // without such rows leaves nothing for refreshPasskeys() to write to.
    passkeyRows_.clear();
    countRow_ = nullptr;
    QList<QWidget*> rows;
    if (loading_) {
        SettingsRow::Options row;
        row.label = QStringLiteral("Loading…");
        row.labelColor = ColorRef(&AppColors::textMuted);
        row.thumbnail = new Spinner(pkLoadingSpinner, &AppColors::textMuted);
        rows << new SettingsRow(row);
    } else if (!passkeys_) {
        SettingsRow::Options row;
        row.label = QStringLiteral("Registered passkeys");
        row.icon = &AppIcons::key;
        AppTextStyle value = AppText::bodyXs().withColor(&AppColors::textSecondary);
        value.tabular = true;
        row.valueStyle = value;
        countRow_ = new SettingsRow(row);
        rows << countRow_;
    } else {
        for (const ApiPasskey& passkey : *passkeys_) {
            SettingsRow::Options row;
            row.icon = &AppIcons::key;
            // The passkey as listed when the button is pressed: its label may have changed since.
            auto* remove = new AppTextButton(QStringLiteral("Remove"), [this, id = passkey.id()] {
                if (!passkeys_) return;
                for (const ApiPasskey& listed : *passkeys_)
                    if (listed.id() == id) removePasskey(listed);
            });
            remove->setColor(ColorRef(&AppColors::error));
            row.trailing = remove;
            row.compound = true;
            passkeyRows_ << new SettingsRow(row);
            rows << passkeyRows_.last();
        }
        // An empty list is different from having no list: the service answered that there are
        // none, so this is said outright instead of showing a count.
        if (passkeys_->isEmpty()) {
            SettingsRow::Options row;
            row.label = QStringLiteral("No passkeys yet");
            row.labelColor = ColorRef(&AppColors::textMuted);
            rows << new SettingsRow(row);
        }
    }
    SettingsRow::Options add;
    add.icon = &AppIcons::plus;
    add.labelColor = ColorRef(&AppColors::accent);
    add.onTap = [this] {
        // The row stays tappable while it reads "Adding…", so the tap itself is checked here.
        if (!adding_) addPasskey();
    };
    addRow_ = new SettingsRow(add);
    rows << addRow_;
    return new SettingsGroup(rows);
}

void SecurityScreen::loadPasskeys() {
    life_.start(pkLoad(&AppScope::read(this)), pkPasskeysArea, [this](std::optional<PasskeysLoad> load) {
        if (!load || !stillShown()) return;
        // A refused load leaves the list and the note untouched but still ends the loading state
        // below. If the very first load is refused, passkeys_ is still unset and the bare count is
        // shown.
        if (!load->refused) {
            passkeys_ = load->list;
            unsupported_ = !load->list.has_value();
        }
        loading_ = false;
        refreshPasskeys();
    });
}

// Runs in up to two rounds: one that asks for a challenge and registers with it, and, if the
// service first wants proof of who the user is, a second through the re-authentication sheet.
// adding_ stays set across both, and finish clears it.
void SecurityScreen::addPasskey() {
    if (adding_) return;
    const QPointer<AppState> state(&AppScope::read(this));
    adding_ = true;
    refreshPasskeys();
    const auto finish = [this](const PasskeyAdded& ended) {
        if (!stillShown()) return;
        adding_ = false;
        refreshPasskeys();
        if (!ended.message.isEmpty()) Toast::show(this, ended.message, ended.options);
        // The new passkey is not in passkeys_ yet. loading_ is not set again, so the present rows
        // stay up until the new list arrives.
        if (ended.added) loadPasskeys();
    };
    life_.start(pkChallengeAndEnrol(state), pkPasskeysArea, [this, state, finish](PasskeyChallenge got) {
        if (got.ended) {
            finish(*got.ended);
            return;
        }
        // Proving needs something to enter: a password or a second factor. An account with neither
        // gets the worded refusal instead of a sheet.
        const bool canProve = state && (state->accounts().hasPassword() || state->accounts().twoFactorEnabled());
        // ended was not set, so pkChallenge() must have stored a refusal and reading it is valid.
        // A refusal for any other reason, or a page that has gone, goes straight to finish.
        if (!got.refusal->isReauthRequired() || !canProve || !stillShown()) {
            finish(pkWorded(std::make_exception_ptr(*got.refusal)));
            return;
        }
        // Backing out of the sheet yields an empty PasskeyAdded, so finish restores the row
        // without a toast.
        life_.start(pkEnrolAfter(showReauthSheet(this), state), pkPasskeysArea, finish);
    });
}

// Takes a copy, because the argument comes from passkeys_, which a load may replace while the
// confirmation is open.
void SecurityScreen::removePasskey(ApiPasskey passkey) {
    const QPointer<AppState> state(&AppScope::read(this));
    const QString label = passkey.label();
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::key;
    life_.start(
        showConfirmationSheet(this, QStringLiteral("Remove"),
                              QStringLiteral("That device can no longer sign in with its passkey. Your password and other passkeys "
                                             "keep working."),
                              QStringLiteral("Remove %1?").arg(label.isEmpty() ? QStringLiteral("this passkey") : label), options),
        pkPasskeysArea, [this, state, id = passkey.id()](bool confirmed) {
            // The question may stay open for a while, so page and state are checked again before
            // the removal starts.
            if (!confirmed || !stillShown() || !state) return;
            removeAction_.start([state, id] { return state->accounts().removePasskey(id); },
                                [this, state, id] {
                                    if (!stillShown()) return;
                                    if (passkeys_) {
                                        // Matched by id and not by position, since the list may
                                        // have been reloaded during the request. If the passkey is
                                        // already gone, nothing is removed.
                                        passkeys_->removeIf([&](const ApiPasskey& shown) { return shown.id() == id; });
                                        // The state is handed the shortened list as well, so that
                                        // it does not go on holding the removed passkey.
                                        if (state) state->accounts().keepPasskeys(*passkeys_);
                                    }
                                    // The list's key no longer contains the id, so this rebuilds
                                    // the group without that row.
                                    refreshPasskeys();
                                    Toast::show(this, QStringLiteral("Passkey removed"));
                                },
                                [this](const ActionFailure& failure) {
                                    // Only the service's refusal is told; anything else is logged.
                                    if (failure.refusal && stillShown()) Toast::show(this, failure.message, ToastOptions::failure());
                                });
        });
}
