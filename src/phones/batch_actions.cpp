/*
 * Runs one action on several chosen phones. Each batch function first splits the ids into eligible
 * phones and those left out with a reason, and stops with a toast when nothing can be done.
 * Restart and power off then ask for confirmation, power on goes straight ahead, and transfer and
 * share hand the eligible ids to their sheets. The power actions go through runEach, whose lanes
 * share one queue; report then turns the collected failures into a toast or an outcome sheet.
 */
#include "phones/batch_actions.h"

#include "files/share_devices_sheet.h"
#include "files/transfer_sheets.h"
#include "phones/batch_outcome_sheet.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/toast.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Upper bound on the phones worked on at once within one run; two runs side by side have three
// lanes each.
constexpr qsizetype batchLanes = 3;

// What one run of an action says to the user.
struct Words {
    QString progress;   // "Restarting"
    QString heading;    // "Not restarted"
    QString done;       // "Restarted"
};

// The queue of one runEach call. next is the first index not yet taken, and failed has one slot
// per id, which stays empty on success. The lanes share ownership, so the queue lives until the
// last of them ends.
struct Lanes {
    QStringList ids;
    std::function<QCoro::Task<>(QString)> operation;
    qsizetype next = 0;
    std::vector<std::optional<QString>> failed;
};

// Works through the queue one phone at a time; a slow phone holds up this lane while the others go
// on.
QCoro::Task<> lane(std::shared_ptr<Lanes> run) {
    for (;;) {
        // Taken and advanced with no wait between, so no id runs twice and none is skipped.
        const qsizetype index = run->next++;
        if (index >= run->ids.size()) co_return;
        // A failed phone leaves its message in its own slot and the lane takes the next id. Only
        // ApiException is handled this way; any other exception ends the lane and comes out at the
        // co_await in runEach.
        try {
            co_await run->operation(run->ids[index]);
        } catch (const ApiException& error) {
            run->failed[size_t(index)] = error.message();
        }
    }
}

// One phone's step of a batch. The batch goes on when its view has gone, but not past its state.
enum class Power { start, restart, stop };

QCoro::Task<> powerOne(QPointer<AppState> state, Power power, QString id) {
    // Checked as each phone's turn comes, since the state may be disposed or destroyed while
    // earlier phones are waited for; the remaining ones are then passed over without an error.
    if (!state || state->disposed()) co_return;
    PhonesArea& phones = state->phones();
    if (power == Power::start) co_await phones.startNow(id);
    else if (power == Power::restart) co_await phones.restart(id);
    else co_await phones.powerOffNow(id);
}

// Tells how a finished run went. Without failures, three eligible and two busy phones read
// "Restarting 3 phones. Left out: 2 busy."; with failures the outcome sheet opens instead.
void report(QWidget* context, const BatchSplit& split, const BatchFailures& failures, const Words& words) {
    const qsizetype n = split.eligible.size();
    const std::optional<QString> note = split.note();
    if (failures.isEmpty()) {
        QString text = words.progress + QLatin1Char(' ') + phonesLabel(n) + QLatin1Char('.');
        if (note) text += QLatin1Char(' ') + *note;
        Toast::show(context, text);
        return;
    }
    const AppState& state = AppScope::read(context);
    QList<BatchOutcomeRow> failed;
    for (const auto& [id, message] : failures) {
        // Looked up afresh, as the phone may have left the list during the run; its row then gets
        // a general name.
        const RozorOdive* phone = state.phones().deviceOrNull(id);
        failed << BatchOutcomeRow{id, phone ? phone->name : QStringLiteral("A phone"), message};
    }
    QList<BatchOutcomeRow> leftOut;
    for (const auto& [phone, reason] : split.leftOut) leftOut << BatchOutcomeRow{phone.id, phone.name, reason};
    // With 5 eligible phones and 2 failures this reads "Restarted 3 of 5"; the phones left out are
    // in neither number.
    const QString title = words.done + QLatin1Char(' ') + QString::number(n - failures.size()) + QStringLiteral(" of ") +
                          QString::number(n);
    // report is not a coroutine and cannot wait for the sheet, so the task is detached.
    detach(showBatchOutcome(context, failed, words.heading, leftOut, title), QStringLiteral("phones[batch]"));
}

// The shared path of restart and power off. It gives false when there was nothing to do, the user
// declined, or the view or state went away during the question; it gives true once the run is
// over, even if phones failed.
QCoro::Task<bool> confirmAndRun(QWidget* context, QStringList ids, BatchAction action) {
    const bool restart = action == BatchAction::restart;
    AppState& state = AppScope::read(context);
    // This one split serves the question, the run and the report, so all three count the same
    // phones even if a status changes meanwhile.
    const BatchSplit split = batchSplit(state, action, ids);
    if (split.isEmpty()) {
        showNothingToDo(context, restart ? QStringLiteral("Nothing to restart.") : QStringLiteral("Nothing to power off."),
                        split);
        co_return false;
    }
    const bool one = split.eligible.size() == 1;
    const QString verb = restart ? QStringLiteral("Restart") : QStringLiteral("Power off");
    const QString title = verb + QLatin1Char(' ') + (one ? split.eligible.first().name : phonesLabel(split.eligible.size())) +
                          QLatin1Char('?');
    QString message;
    if (restart)
        message = one ? QStringLiteral("Your cloud phone will be unavailable for about a minute. Nothing is erased.")
                      : QStringLiteral("Each one is unavailable for about a minute. Nothing is erased.");
    else
        message = one ? QStringLiteral("The phone stops running until you start it again. Your apps and data stay exactly "
                                       "where they are.")
                      : QStringLiteral("They stop running until you start them again. Apps and data stay where they are.");
    ConfirmationOptions options;
    options.icon = restart ? &AppIcons::restart : &AppIcons::power;
    options.note = split.note().value_or(QString());
    options.noteColor = ColorRef(&AppColors::textSecondary);
    // View and state may be destroyed while the sheet is open, so after the wait the code goes
    // through these pointers and no longer through context or state.
    QPointer<QWidget> view(context);
    QPointer<AppState> alive(&state);
    const bool confirmed = co_await showConfirmationSheet(context, verb, message, title, options);
    if (!confirmed || !view || !alive) co_return false;
    const Power power = restart ? Power::restart : Power::stop;
    // The lambda is a plain function that copies its captures into powerOne's parameters, so the
    // running coroutine does not depend on the lambda.
    const BatchFailures failures =
        co_await runEach(split.ids(), [alive, power](QString id) { return powerOne(alive, power, id); });
    // A view that has gone costs only the report; the run itself is complete.
    if (view)
        report(view, split, failures,
               restart ? Words{QStringLiteral("Restarting"), QStringLiteral("Not restarted"), QStringLiteral("Restarted")}
                       : Words{QStringLiteral("Powering off"), QStringLiteral("Not powered off"),
                               QStringLiteral("Powered off")});
    co_return true;
}

}  // namespace

// Searches with batchActionName itself, so both directions share one spelling; an unknown name
// gives none.
std::optional<BatchAction> batchActionNamed(const QString& name) {
    for (BatchAction action : allBatchActions)
        if (batchActionName(action) == name) return action;
    return std::nullopt;
}

QString phonesLabel(qsizetype count) {
    return count == 1 ? QStringLiteral("1 phone") : QString::number(count) + QStringLiteral(" phones");
}

QStringList BatchSplit::ids() const {
    QStringList out;
    for (const RozorOdive& phone : eligible) out << phone.id;
    return out;
}

// Counts equal reasons in the order they first occur: busy, expired, busy gives "Left out: 2 busy,
// 1 expired."
std::optional<QString> BatchSplit::note() const {
    if (leftOut.isEmpty()) return std::nullopt;
    QList<std::pair<QString, int>> counts;
    for (const auto& [phone, reason] : leftOut) {
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == reason; });
        if (found == counts.end()) counts.append({reason, 1});
        else ++found->second;
    }
    QStringList items;
    for (const auto& [reason, count] : counts) items << QString::number(count) + QLatin1Char(' ') + reason;
    return QStringLiteral("Left out: ") + items.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// Gives the first obstacle to the action, or none when the phone is eligible. The order of the
// tests picks the wording: provisioning comes before isTransitional, so such a phone reads "still
// setting up" and not "busy". A phone shared with the user cannot be renewed, transferred or
// shared on, but the power actions accept it.
std::optional<QString> whyNot(const AppState& state, BatchAction action, const RozorOdive& phone) {
    const DeviceStatus status = phone.status;
    const bool on = status == DeviceStatus::online || status == DeviceStatus::reconnecting;
    const QString settingUp = QStringLiteral("still setting up");
    switch (action) {
    case BatchAction::renew:
        if (phone.sharedFrom) return QStringLiteral("shared with you");
        if (status == DeviceStatus::provisioning) return settingUp;
        if (state.subscriptions().changingTerm(phone.id)) return QStringLiteral("changing term");
        return std::nullopt;
    case BatchAction::powerOn:
        if (status == DeviceStatus::provisioning) return settingUp;
        // A reconnecting phone counts as on, so there is nothing to start.
        if (on) return QStringLiteral("already on");
        if (status.isTransitional()) return QStringLiteral("busy");
        if (status == DeviceStatus::expired) return QStringLiteral("expired");
        if (status == DeviceStatus::maintenance) return QStringLiteral("in maintenance");
        // A suspended phone without a known reason stays eligible.
        if (status == DeviceStatus::suspended && phone.suspensionReason) return QStringLiteral("not paid");
        return std::nullopt;
    case BatchAction::restart:
    case BatchAction::powerOff:
        if (status == DeviceStatus::provisioning) return settingUp;
        if (status.isTransitional()) return QStringLiteral("busy");
        if (on) return std::nullopt;
        return QStringLiteral("not running");
    case BatchAction::transfer:
    case BatchAction::share:
        if (phone.sharedFrom) return QStringLiteral("shared with you");
        if (status == DeviceStatus::provisioning) return settingUp;
        return std::nullopt;
    }
    return std::nullopt;
}

// The phones are copied, so the split stays valid across waits while the state changes its own
// records.
BatchSplit batchSplit(const AppState& state, BatchAction action, const QStringList& ids) {
    BatchSplit split;
    for (const QString& id : ids) {
        const RozorOdive* phone = state.phones().deviceOrNull(id);
        // An id the state does not know lands in neither list, so the note does not count it
        // either.
        if (!phone) continue;
        if (const std::optional<QString> reason = whyNot(state, action, *phone)) split.leftOut.append({*phone, *reason});
        else split.eligible << *phone;
    }
    return split;
}

// Runs the operation once per entry of ids and returns the failures in the order of ids, whatever
// order they finished in. With five ids the lanes begin with indexes 0, 1 and 2, and the first
// lane to be free takes 3. An empty list starts no lane and gives no failures.
QCoro::Task<BatchFailures> runEach(QStringList ids, std::function<QCoro::Task<>(QString id)> operation) {
    auto run = std::make_shared<Lanes>();
    run->ids = ids;
    run->operation = std::move(operation);
    // Sized before any lane starts, because the lanes write to their slots by index.
    run->failed.resize(size_t(ids.size()));
    // Tasks start as they are made: every lane is running before the first is awaited.
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < std::min(ids.size(), batchLanes); ++i) running.push_back(lane(run));
    // Waiting for them in turn costs no extra time, since the later lanes keep running meanwhile.
    for (QCoro::Task<>& each : running) co_await std::move(each);
    BatchFailures failures;
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (run->failed[size_t(i)]) failures.append({ids[i], *run->failed[size_t(i)]});
    co_return failures;
}

void showNothingToDo(QWidget* context, const QString& sentence, const BatchSplit& split) {
    ToastOptions options;
    options.icon = &AppIcons::info;
    // The note says why, as in "Nothing to start. Left out: 2 already on."
    const std::optional<QString> note = split.note();
    Toast::show(context, note ? sentence + QLatin1Char(' ') + *note : sentence, options);
}

QCoro::Task<bool> batchPowerOn(QWidget* context, QStringList ids) {
    AppState& state = AppScope::read(context);
    const BatchSplit split = batchSplit(state, BatchAction::powerOn, ids);
    if (split.isEmpty()) {
        showNothingToDo(context, QStringLiteral("Nothing to start."), split);
        co_return false;
    }
    // No question comes between split and run here; the first wait is runEach, and the view may be
    // gone when it returns.
    QPointer<QWidget> view(context);
    QPointer<AppState> alive(&state);
    const BatchFailures failures =
        co_await runEach(split.ids(), [alive](QString id) { return powerOne(alive, Power::start, id); });
    if (view)
        report(view, split, failures, {QStringLiteral("Starting"), QStringLiteral("Not started"), QStringLiteral("Started")});
    co_return true;
}

QCoro::Task<bool> batchRestart(QWidget* context, QStringList ids) {
    co_return co_await confirmAndRun(context, std::move(ids), BatchAction::restart);
}

QCoro::Task<bool> batchPowerOff(QWidget* context, QStringList ids) {
    co_return co_await confirmAndRun(context, std::move(ids), BatchAction::powerOff);
}

QCoro::Task<bool> batchTransfer(QWidget* context, QStringList ids) {
    const BatchSplit split = batchSplit(AppScope::read(context), BatchAction::transfer, ids);
    if (split.isEmpty()) {
        showNothingToDo(context, QStringLiteral("Nothing to transfer."), split);
        co_return false;
    }
    // Only the eligible ids go on. The sheet also gets the note about the others, empty when none
    // was left out, and its answer becomes the result.
    co_return co_await showTransferDevicesSheet(context, split.ids(), split.note().value_or(QString()));
}

// Follows the same steps as batchTransfer but returns nothing, so a caller cannot tell an empty
// split from a finished sheet.
QCoro::Task<> batchShare(QWidget* context, QStringList ids) {
    const BatchSplit split = batchSplit(AppScope::read(context), BatchAction::share, ids);
    if (split.isEmpty()) {
        showNothingToDo(context, QStringLiteral("Nothing to share."), split);
        co_return;
    }
    co_await showShareDevicesSheet(context, split.ids(), split.note().value_or(QString()));
}
