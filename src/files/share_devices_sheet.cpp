/*
 * Collects a recipient and a duration, shares one phone or several, and shows how that went.
 * submit checks the typed text, then starts submitOne for one phone or submitMany for more; both
 * go through requireVerifiedEmail and hand back a SubmitOutcome, which submit sorts to failed,
 * sentOne, batchSent or batchFailed. Handlers change the sheet's state first and then call
 * refresh, which redraws the form from it. A single invite swaps the form for InviteSentView and
 * fills the result shared with showShareDevicesSheet; a batch ends in a toast, or keeps the failed
 * phones in the form for another try.
 */
#include "files/share_devices_sheet.h"

#include "api/api_exception.h"
#include "files/sharing_screen.h"
#include "models/rozor_odive.h"
#include "phones/device_detail_parts.h"
#include "signin/verify_email.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/account_number.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_chip.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/button_pair.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/wrap_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString invitesArea = QStringLiteral("sharing");
// With rateWaits at 4, a phone that stays rate limited holds up the batch for 4 x 6 = 24 seconds,
// plus the requests themselves.
constexpr auto rateWait = 6s;
constexpr int rateWaits = 4;   // so one phone is tried at most five times
constexpr int textGap = 6;
constexpr int shareSectionGap = 14;
constexpr int chipGap = 8;
constexpr qreal checkSize = 28;
constexpr int linkBoxPad = 10;
constexpr qreal linkIcon = 14;
constexpr qreal linkBoxRadius = 10;
constexpr int buttonGap = 10;

const QString verifyReason = QStringLiteral("share a phone");
const QString checkNumber = QStringLiteral("Check the account number: 12 digits, as shown under Account.");
const QString intro = QStringLiteral(
    "Their email, or the account number under Account in their app. They get an email with a link; no Orvane Cloud "
    "account yet? Use their email, and the link signs them up.");

// Whole text: no "@" or white space, "@", the same, a dot, the same. Unicode white space too:
// a no-break space in an address is a blank the service refuses.
const QRegularExpression& emailPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The lambda captures the colour's token rather than a colour, so the style is worked out when
// StyledText asks for it.
StyledText* secondary(const QString& text, ColorRef::Token color = &AppColors::textSecondary) {
    return new StyledText(text, [color] { return AppText::bodySm().withColor(color); }, true);
}

// The invite link's box: a quiet fill behind the link icon and the URL.
class LinkBox final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::border(), 1));
        painter.setBrush(AppColors::surface2());
        // A pen 1 wide is centred on the path, so the rectangle is drawn in by half a pixel to
        // keep the whole border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), linkBoxRadius, linkBoxRadius);
    }
};

// Tally of one batch, written by shareEach and read by submit's continuation. It is held by
// shared_ptr because the two sides do not end together.
struct BatchRun {
    int done = 0;
    QList<std::pair<QString, QString>> failures;   // phone id, reason; in the order they failed
};

// One request, used by the single invite and by the batch. The clock is read here, at the moment
// of sending, so a repeat after a rate-limit wait works from the current time and not from when
// the button was pressed.
QCoro::Task<DeviceShare> shareOne(AppState* state, QString id, QString recipient, ShareDuration duration) {
    const auto [end, days] = duration.requestAt(Clock::current().now());
    co_return co_await state->sharing().shareDevice(std::move(id), std::move(recipient), end, days);
}

// One phone at a time, in order, telling `progress` each phone shared; false when a rate-limit
// wait ended with the sheet gone.
QCoro::Task<bool> shareEach(std::shared_ptr<BatchRun> run, std::function<void(int)> progress,
                            std::shared_ptr<Cancellation> sheetGone, AppState* state, QStringList ids, QString recipient,
                            ShareDuration duration) {
    for (const QString& id : ids) {
        // Leaves the loop once the phone is shared or has its failure recorded; goes round again
        // only after a rate-limit wait.
        for (int waits = 0;; ++waits) {
            bool limited = false;
            try {
                co_await shareOne(state, id, recipient, duration);
                ++run->done;
                progress(run->done);
            } catch (const ApiException& error) {
                // A rate-limit answer is waited out while waits is 0 to 3. On the fifth try waits
                // is 4, so it is recorded as a failure like other refusals, and the batch moves on
                // to the next phone.
                limited = error.isRateLimited() && waits < rateWaits;
                if (!limited) run->failures.append({id, batchRefusal(error, recipient)});
            }
            if (!limited) break;
            // Done outside the catch block, because C++ does not allow co_await in a handler;
            // `limited` carries the decision out of it.
            co_await Clock::current().sleep(rateWait);
            // Dismissal is looked at here alone: a batch that meets no rate limit runs through
            // without its sheet, while one that had to wait stops and leaves the remaining phones
            // unshared.
            if (sheetGone->isCancelled()) co_return false;
        }
    }
    co_return true;
}

// How a submit ended: the invite (none when the address stayed unconfirmed) or the batch's run,
// or the words of its failure.
struct SubmitOutcome {
    std::optional<DeviceShare> share;
    std::shared_ptr<BatchRun> run;
    std::optional<QString> failure;
};

QCoro::Task<SubmitOutcome> submitOne(QWidget* sheet, AppState* state, QString id, QString recipient, ShareDuration duration) {
    // A plain lambda, not a coroutine: it copies its captures into shareOne's parameters, so the
    // task it returns does not lean on the lambda staying alive.
    const std::function<QCoro::Task<DeviceShare>()> action = [state, id, recipient, duration] {
        return shareOne(state, id, recipient, duration);
    };
    try {
        co_return SubmitOutcome{co_await requireVerifiedEmail<DeviceShare>(sheet, action, verifyReason), nullptr, std::nullopt};
    } catch (const ApiException& error) {
        co_return SubmitOutcome{std::nullopt, nullptr, shareRefusal(error, recipient)};
    }
}

QCoro::Task<SubmitOutcome> submitMany(QWidget* sheet, std::function<void(int)> progress, std::shared_ptr<Cancellation> sheetGone,
                                      AppState* state, QStringList ids, QString recipient, ShareDuration duration) {
    // The run's state lives here, not in the sheet: it goes on when the sheet is dismissed.
    auto run = std::make_shared<BatchRun>();
    const std::function<QCoro::Task<bool>()> action = [run, progress, sheetGone, state, ids, recipient, duration] {
        return shareEach(run, progress, sheetGone, state, ids, recipient, duration);
    };
    try {
        co_await requireVerifiedEmail<bool>(sheet, action, verifyReason);
    } catch (const ApiException& error) {
        // shareEach turns a phone's ApiException into an entry in the run, so one that arrives
        // here concerns the batch as a whole. It is therefore shown in its own words, without
        // batchRefusal's wording for a phone.
        co_return SubmitOutcome{std::nullopt, nullptr, error.message()};
    }
    co_return SubmitOutcome{std::nullopt, run, std::nullopt};
}

}  // namespace

// ---- Rules

RecipientCheck checkShareRecipient(const QString& typed, const QString& ownEmail, std::optional<qint64> ownNumber) {
    // Exactly one side of the answer is filled: a recipient to send to, or the words for the
    // field's error line. Numbers are tried before addresses, and the number comes back in
    // AccountNumber's format however it was typed.
    const QString text = typed.trimmed();
    if (const auto number = AccountNumber::parse(text)) {
        if (ownNumber && *ownNumber == *number) return {std::nullopt, QStringLiteral("That's your own account number.")};
        return {AccountNumber::format(*number), {}};
    }
    // Comes after parse has failed: text that resembles a number but is not a valid one gets the
    // hint about digits instead of the general message at the end.
    if (AccountNumber::looksLikeOne(text)) return {std::nullopt, checkNumber};
    if (emailPattern().match(text).hasMatch()) {
        if (!ownEmail.isEmpty() && text.toLower() == ownEmail.toLower())
            return {std::nullopt, QStringLiteral("That's your own address.")};
        return {text, {}};
    }
    return {std::nullopt, QStringLiteral("Enter an email address or an account number.")};
}

// Words for a refusal of a single invite, shown below the field. The kinds told apart here have
// their own text; the rest fall through to the service's message.
QString shareRefusal(const ApiException& error, const QString& recipient) {
    if (error.isAlreadyShared()) return QStringLiteral("Already shared with ") + recipient + u'.';
    if (error.isShareLimitReached()) return QStringLiteral("This phone is shared with as many people as it can be.");
    if (error.isCannotShareWithSelf()) return QStringLiteral("That's you.");
    if (error.isExpiredDevice()) return QStringLiteral("Renew this phone before sharing it.");
    if (error.isInvalidAccountNumber()) return checkNumber;
    if (error.isRecipientNotFound()) return QStringLiteral("No account has that number. Check it with them.");
    return error.message();
}

// These two texts are shorter because batchFailed puts the phone's name before them, as in "Name:
// Renew it before sharing it." Other refusals read the same as for a single invite.
QString batchRefusal(const ApiException& error, const QString& recipient) {
    if (error.isShareLimitReached()) return QStringLiteral("Shared with as many people as it can be.");
    if (error.isExpiredDevice()) return QStringLiteral("Renew it before sharing it.");
    return shareRefusal(error, recipient);
}

// ---- The invite-sent view

InviteSentView::InviteSentView(const DeviceShare& share, const QString& label, QWidget* parent) : QWidget(parent) {
    const QString title = QStringLiteral("Invite sent to ") + share.who();
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppIcon(AppIcons::check, checkSize, &AppColors::online), 0, Qt::AlignLeft);
    column->addSpacing(textGap);
    column->addWidget(new StyledText(title, [] { return AppText::titleXs(); }, true));
    column->addSpacing(textGap);
    column->addWidget(secondary(shareUntil(share.expiresAt) +
                                QStringLiteral(". Emails can be slow, so the same link is here if you want to send it yourself.")));
    // Without a URL, or with an empty one, the view leaves out the box and both link buttons and
    // goes straight to Done.
    if (share.inviteUrl && !share.inviteUrl->isEmpty()) {
        const QString url = *share.inviteUrl;
        column->addSpacing(shareSectionGap);
        auto* box = new LinkBox;
        box->setAccessibleName(url);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(linkBoxPad, linkBoxPad, linkBoxPad, linkBoxPad);
        row->setSpacing(textGap);
        row->addWidget(new AppIcon(AppIcons::link, linkIcon, &AppColors::textSecondary));
        auto* link = new StyledText(url, [] { return AppText::monoSm().withColor(&AppColors::textPrimary); });
        link->setMinimumWidth(0);
        // Together with the zero minimum width this keeps a long URL from widening the sheet: the
        // label takes the width the row has left, whatever its text would ask for.
        link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(link, 1);
        column->addWidget(box);
        column->addSpacing(buttonGap);
        column->addLayout(buttonPair(
            new SecondaryButton(QStringLiteral("Copy link"), [this, url] { detach(copyLink(url), QStringLiteral("sharing")); }),
            new PrimaryButton(QStringLiteral("Share link"), [this, label, url] {
                detach(sendInviteLink(this, label, url), QStringLiteral("sharing"));
            }),
            buttonGap));
    }
    column->addSpacing(shareSectionGap);
    column->addWidget(new AppTextButton(QStringLiteral("Done"), [this] {
                          // A valid answer is what makes showShareDevicesSheet return the share,
                          // so the value matters only in being set.
                          if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(true));
                      }),
                      0, Qt::AlignHCenter);
}

// Awaits nothing; the co_return makes it a coroutine, so that it yields the task detach is given.
QCoro::Task<> InviteSentView::copyLink(QString url) {
    QGuiApplication::clipboard()->setText(url);
    ToastOptions options;
    options.icon = &AppIcons::link;
    Toast::show(this, QStringLiteral("Link copied"), options);
    co_return;
}

// ---- The sheet

ShareDevicesSheet::ShareDevicesSheet(AppState& state, QStringList ids, QString note,
                                     std::shared_ptr<std::optional<DeviceShare>> result, QWidget* parent)
    : QWidget(parent), state_(&state), ids_(std::move(ids)), note_(std::move(note)), result_(std::move(result)) {
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    form_ = new QWidget;
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    title_ = new StyledText(QString(), [] { return AppText::titleXs(); }, true);
    form->addWidget(title_);
    form->addSpacing(textGap);
    form->addWidget(secondary(intro));
    if (!note_.isEmpty()) {
        form->addSpacing(textGap);
        form->addWidget(secondary(note_, &AppColors::textMuted));
    }
    form->addSpacing(shareSectionGap);
    AppTextField::Options field;
    field.label = QStringLiteral("Email or account number");
    field.autofocus = true;
    // The first edit after an error clears it. Returning early otherwise spares a refresh, and the
    // refit it queues, on each keystroke.
    field.onChanged = [this](const QString&) {
        if (!error_) return;
        error_.reset();
        refresh();
    };
    field.onSubmitted = [this](const QString&) { submit(); };
    field_ = new AppTextField(field, form_);
    form->addWidget(field_);
    form->addSpacing(shareSectionGap);
    form->addWidget(new StyledText(QStringLiteral("FOR"), [] { return AppText::overline(); }));
    form->addSpacing(chipGap);
    auto* chips = new WrapRow(chipGap);
    QList<QWidget*> views;
    // refresh pairs chips_ with ShareDuration::all() by index, so the chips must be added in that
    // list's order. The custom chip is kept out of chips_ for the same reason.
    for (const ShareDuration& choice : ShareDuration::all()) {
        auto* chip = new AppChip(choice.label, false, [this, choice] { choose(choice); });
        chips_ << chip;
        views << chip;
    }
    custom_ = new AppChip(QStringLiteral("Custom…"), false, [this] { pickCustomEnd(); });
    views << custom_;
    chips->setViews(views);
    form->addWidget(chips);
    form->addSpacing(shareSectionGap + chipGap);
    send_ = new PrimaryButton(QStringLiteral("Send invite"), [this] { submit(); });
    form->addWidget(send_);
    column_->addWidget(form_);
    column_->addStretch(1);   // spare height stays below the form

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(new FitScroll(content), AppSheet::defaultPadding(), this));
    // Sized by its content's height for the sheet's width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

// Follows ids_, so the title changes when batchFailed narrows the list: "3 phones" can become a
// phone's name. If the state or that phone is gone, it reads "this phone".
QString ShareDevicesSheet::phoneLabel() const {
    if (ids_.size() != 1) return QString::number(ids_.size()) + QStringLiteral(" phones");
    const RozorOdive* phone = state_ ? state_->phones().deviceOrNull(ids_.first()) : nullptr;
    return phone ? phone->name : QStringLiteral("this phone");
}

QString ShareDevicesSheet::title() const { return QStringLiteral("Share ") + phoneLabel(); }

// Brings the form in line with the fields and is safe to repeat. It also resets the accessible
// name to the title, so a different name has to be set after it.
void ShareDevicesSheet::refresh() {
    title_->setText(title());
    setAccessibleName(title());
    field_->setError(error_);
    for (int i = 0; i < chips_.size(); ++i) {
        const ShareDuration& choice = ShareDuration::all().at(i);
        // A custom end rules out the fixed choices even if its days and hours happen to equal one
        // of theirs, so the custom chip is then the one marked.
        chips_.at(i)->setSelected(!duration_.end && duration_.days == choice.days && duration_.hours == choice.hours);
    }
    custom_->setLabel(duration_.end ? duration_.label : QStringLiteral("Custom…"));
    custom_->setSelected(duration_.end.has_value());
    // With three phones and one shared, the button reads "Sending 1 of 3…"; the count is of phones
    // shared, so one that failed does not move it.
    if (busy_) {
        send_->setLabel(ids_.size() == 1 ? QStringLiteral("Sending…")
                                         : QStringLiteral("Sending %1 of %2…").arg(done_).arg(ids_.size()));
    } else {
        send_->setLabel(QStringLiteral("Send invite"));
    }
    send_->setEnabled(!busy_);
    refit();
}

void ShareDevicesSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refit();
}

// The chips wrap and the error line comes and goes once the sheet is laid out: the sheet is
// fitted again after the layouts settled.
void ShareDevicesSheet::refit() {
    QTimer::singleShot(0, this, [this] {
        // updateGeometry tells the parent's layout, so walking up from the form reaches every
        // layout in between, and the last step reaches this sheet's own. The timer is bound to the
        // sheet and does not fire once it is destroyed.
        for (QWidget* w = form_; w && w != this; w = w->parentWidget()) w->updateGeometry();
        if (ModalRoute* route = ModalRoute::of(this)) QCoreApplication::postEvent(route, new QEvent(QEvent::LayoutRequest));
    });
}

void ShareDevicesSheet::choose(const ShareDuration& duration) {
    duration_ = duration;
    refresh();
}

void ShareDevicesSheet::pickCustomEnd() {
    // Leaving the picker without an end keeps the duration chosen before.
    life_.start(pickShareEnd(this), invitesArea, [this](const std::optional<QDateTime>& end) {
        if (end) choose(ShareDuration::until(*end));
    });
}

void ShareDevicesSheet::submit() {
    // Needed besides the disabled button, because submitting from the text field comes here too.
    // It also stops a second invite once one was sent.
    if (busy_ || sent_ || !state_) return;
    AppState& state = *state_;
    const RecipientCheck check =
        checkShareRecipient(field_->text(), state.accounts().accountEmail(), state.accounts().accountNumber());
    if (!check.recipient) {
        error_ = check.error;
        refresh();
        return;
    }
    busy_ = true;
    error_.reset();
    done_ = 0;
    refresh();
    const QString recipient = *check.recipient;
    // The failure is tested first: a failed outcome has no run either, and would otherwise pass
    // for a single invite.
    const auto ended = [this, recipient](const SubmitOutcome& outcome) {
        if (outcome.failure) failed(*outcome.failure);
        else if (!outcome.run) sentOne(outcome.share);
        else if (outcome.run->failures.isEmpty()) batchSent(outcome.run->done, recipient);
        else batchFailed(outcome.run->done, outcome.run->failures);
    };
    // Decided by the phones left, not by how the sheet was opened: after a batch in which one of
    // three failed, the next try goes the single way and ends in InviteSentView. first() below
    // relies on ids_ not being empty, which showShareDevicesSheet ensures.
    if (ids_.size() >= 2) {
        setDone(0);
        // Progress goes through life_'s guard, as the batch may outlast the sheet; the
        // cancellation is what shareEach checks after a wait.
        life_.start(submitMany(this, life_.guard([this](int done) { setDone(done); }), life_.cancellation(), &state, ids_,
                               recipient, duration_),
                    invitesArea, ended);
    } else {
        life_.start(submitOne(this, &state, ids_.first(), recipient, duration_), invitesArea, ended);
    }
}

void ShareDevicesSheet::setDone(int done) {
    done_ = done;
    refresh();
}

// Sets the button free and leaves the typed text and the duration as they were, so the same invite
// can be sent again.
void ShareDevicesSheet::failed(const QString& error) {
    busy_ = false;
    error_ = error;
    refresh();
}

// An empty share means the address stayed unconfirmed: the form simply becomes usable again, with
// no error shown.
void ShareDevicesSheet::sentOne(const std::optional<DeviceShare>& share) {
    busy_ = false;
    sent_ = share;
    // Runs before the form is hidden, yet the fitting suits the new view, because refit waits for
    // the event loop and so happens after the swap below.
    refresh();
    if (!sent_) return;
    *result_ = sent_;
    form_->hide();
    sentView_ = new InviteSentView(*sent_, phoneLabel());
    column_->insertWidget(column_->indexOf(form_) + 1, sentView_);
    sentView_->show();
    // Has to follow refresh, which would put the "Share …" title back.
    setAccessibleName(sentView_->accessibleName());
}

void ShareDevicesSheet::batchFailed(int done, const QList<std::pair<QString, QString>>& failures) {
    busy_ = false;
    QStringList lines;
    // For two shared and one refused this gives "Sent for 2. Not sent:" with the phone and its
    // reason on the next line. If none was shared, the reasons stand alone.
    if (done > 0) lines << QStringLiteral("Sent for %1. Not sent:").arg(done);
    QStringList failed;
    for (const auto& [id, reason] : failures) {
        failed << id;
        const RozorOdive* phone = state_ ? state_->phones().deviceOrNull(id) : nullptr;
        lines << (phone ? phone->name : QStringLiteral("A phone")) + QStringLiteral(": ") + reason;
    }
    // Only the failed phones stay, so sending again does not invite anyone twice to a phone
    // already shared. The refresh below then updates the title to match.
    ids_ = failed;
    error_ = lines.join(u'\n');
    refresh();
}

void ShareDevicesSheet::batchSent(int done, const QString& recipient) {
    ToastOptions options;
    options.icon = &AppIcons::people;
    // Joined, not arg(): an address may hold "%2".
    Toast::show(this, QStringLiteral("Invited ") + recipient + QStringLiteral(" to ") + QString::number(done) +
                          QStringLiteral(" phones"), options);
    // Closed after the toast, which is shown with this sheet as its context.
    if (ModalRoute* route = ModalRoute::of(this)) route->close();
}

// ---- Opening

QCoro::Task<std::optional<DeviceShare>> showShareDevicesSheet(QWidget* context, QStringList ids, QString note) {
    if (ids.isEmpty()) co_return std::nullopt;
    // Shared with the sheet, which is destroyed with its route: the sheet writes the invite here
    // and this coroutine reads it after the close.
    auto result = std::make_shared<std::optional<DeviceShare>>();
    // Handed in: the sheet is made before its route joins the window, and leaves it before it goes.
    AppState* state = &AppScope::read(context);
    const AppSheetRoute::Builder build = [state, ids, note, result](QWidget* scope) {
        return new ShareDevicesSheet(*state, ids, note, result, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // An answer that is not valid means the sheet closed without Done, and no share is reported. A
    // batch does not write to the result.
    if (!answer.isValid()) co_return std::nullopt;
    co_return *result;
}

QCoro::Task<std::optional<DeviceShare>> showShareDeviceSheet(QWidget* context, QString deviceId) {
    co_return co_await showShareDevicesSheet(context, QStringList{std::move(deviceId)});
}
