// Test control over the seed phones: a phone put into a state the routing of the client must
// meet (set up with a progress, expired, expiring soon, under maintenance, suspended with a
// reason), and a phone of
// another account shared with the caller's.

#include "accounts.h"
#include "phones.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QJsonArray>

namespace {

// Lets a test set phones directly over open routes, without signing in as their owner. The
// handlers find the phone by id among those of all accounts, check the whole request and only then
// change the record, so a refusal leaves it untouched. Changes of state go through moveTo, while
// news of a set-up or a new owner goes out through publish_. Holding a set-up relies on
// provisionStep, which ends its chain when it meets setUpHeld; releasing it has to schedule a step
// again.
const QStringList phoneStates = {"provisioning", "starting", "online",  "reconnecting", "suspended",
                                 "stopping",     "offline",  "expired", "maintenance",  "upgrading"};

Refusal badControl(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

Refusal noPhone() { return Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")}; }

}  // namespace

void Phones::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/phone_state", Router::Access::open, [this](Request& r) { return setState(r); });
    router.add("POST", "/__standin/share", Router::Access::open, [this](Request& r) { return share(r); });
    router.add("POST", "/__standin/provision_hold", Router::Access::open, [this](Request& r) { return holdSetUp(r); });
    router.add("POST", "/__standin/provision_fail", Router::Access::open, [this](Request& r) { return failSetUp(r); });
    router.add("POST", "/__standin/hand_over", Router::Access::open, [this](Request& r) { return handOver(r); });
    router.add("POST", "/__standin/phones/generate", Router::Access::open, [this](Request& r) { return generate(r); });
    // Registered from here, so one call brings in the wallet and sharing controls too.
    addWalletControlRoute(router);
    addSharingControlRoutes(router);
}

// Every field but "id" is optional. An undefined value means the field was not sent and stays as
// it is; null is a value of its own, accepted just for the retention and the suspension reason.
Reply Phones::setState(const Request& request) {
    const QString id = request.json.value("id").toString();
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id) phone = &candidate;
    if (!phone) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    const QJsonValue state = request.json.value("state");
    // A state that is not a string reads as empty text, which is not in the list, so it is refused
    // here too.
    if (!state.isUndefined() && !phoneStates.contains(state.toString()))
        throw badControl(QStringLiteral("\"state\" must be one of: ") + phoneStates.join(u", "));
    const QJsonValue progress = request.json.value("progress");
    if (!progress.isUndefined() && (!progress.isDouble() || progress.toDouble() < 0 || progress.toDouble() > 100))
        throw badControl(QStringLiteral("\"progress\" must be a number from 0 to 100."));
    const QJsonValue renews = request.json.value("renews_in_days");
    // The limit applies in both directions: a negative number puts the renewal in the past, which
    // is how a lapsed period is made.
    if (!renews.isUndefined() && (!renews.isDouble() || std::abs(renews.toDouble()) > 3650))
        throw badControl(QStringLiteral("\"renews_in_days\" must be a number of days."));
    const QJsonValue autoRenew = request.json.value("auto_renew");
    if (!autoRenew.isUndefined() && !autoRenew.isBool()) throw badControl(QStringLiteral("\"auto_renew\" must be true or false."));
    const QJsonValue storage = request.json.value("storage_used_gb");
    if (!storage.isUndefined() && (!storage.isDouble() || storage.toDouble() < 0 || storage.toDouble() > 4096))
        throw badControl(QStringLiteral("\"storage_used_gb\" must be a number of gigabytes."));
    const QJsonValue retained = request.json.value("retained_days");
    if (!retained.isUndefined() && !retained.isNull() && (!retained.isDouble() || std::abs(retained.toDouble()) > 3650))
        throw badControl(QStringLiteral("\"retained_days\" must be a number of days, or null for none."));
    const QJsonValue upgrading = request.json.value("upgrading");
    if (!upgrading.isUndefined() && !upgrading.isBool()) throw badControl(QStringLiteral("\"upgrading\" must be true or false."));
    const QJsonValue reason = request.json.value("suspension_reason");
    if (!reason.isUndefined() && !reason.isNull() && !reason.isString())
        throw badControl(QStringLiteral("\"suspension_reason\" must be a text or null."));
    const QJsonValue shares = request.json.value("share_count");
    // toInt gives its default for a number that isn't whole or doesn't fit an int, so 2.5 becomes
    // -1 and is refused along with real negatives.
    if (!shares.isUndefined() && (!shares.isDouble() || shares.toInt(-1) < 0))
        throw badControl(QStringLiteral("\"share_count\" must be a whole number from 0."));
    const QJsonValue root = request.json.value("root_enabled");
    if (!root.isUndefined() && !root.isBool()) throw badControl(QStringLiteral("\"root_enabled\" must be true or false."));
    const QJsonValue offeredTo = request.json.value("offered_to");
    if (!offeredTo.isUndefined() && !offeredTo.isString())
        throw badControl(QStringLiteral("\"offered_to\" must be an e-mail, or \"\" for no offer."));

    // The phone is untouched up to this point. A new field needs its check above, not beside its
    // assignment, or a refusal could leave half the request applied.
    if (!progress.isUndefined()) phone->progress = progress.toInt();
    // Multiplied before it is cut to whole milliseconds, so parts of a day count: 0.5 is twelve
    // hours from now, and -1 is a day ago.
    if (!renews.isUndefined()) phone->renewsOnMs = clock_.nowMs() + qint64(renews.toDouble() * dayMs);
    if (!autoRenew.isUndefined()) phone->autoRenew = autoRenew.toBool();
    // True for a null that was sent, not for a missing field, so leaving "retained_days" out keeps
    // the date.
    if (retained.isNull()) phone->retainedUntilMs.reset();
    if (retained.isDouble()) phone->retainedUntilMs = clock_.nowMs() + qint64(retained.toDouble() * dayMs);
    // A null is stored as well and takes the reason away.
    if (!reason.isUndefined()) phone->suspensionReason = reason;
    if (!storage.isUndefined()) phone->storageBytes = qint64(storage.toDouble() * bytesPerGb);
    if (!upgrading.isUndefined()) phone->upgrading = upgrading.toBool();
    if (!shares.isUndefined()) phone->shareCount = shares.toInt();
    if (!root.isUndefined()) phone->rootEnabled = root.toBool();
    if (!offeredTo.isUndefined()) {
        phone->offeredTo = offeredTo.toString();
        // The offer now goes by e-mail, so a number kept from an earlier one is dropped.
        phone->offeredToNumber.reset();
        phone->offerCreatedMs = clock_.nowMs();
        // Counted from the stored creation time rather than a second reading of the clock, so the
        // two are exactly three days apart.
        phone->offerExpiresMs = phone->offerCreatedMs + 3 * dayMs;
    }
    // Comes last, so the move meets the phone with its new fields. Naming the state the phone is
    // already in causes no move.
    if (!state.isUndefined() && state.toString() != phone->state) moveTo(phone->id, state.toString());
    return Reply::json({{"device", toJson(*phone)}, {"subscription", subscriptionJson(*phone)}});
}

Reply Phones::share(const Request& request) {
    const QString id = request.json.value("id").toString();
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id) phone = &candidate;
    if (!phone) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    // Without an account store no name can be resolved, and the request is refused like one with
    // an unknown name.
    const Account* with = accounts_ ? accounts_->find(request.json.value("with").toString()) : nullptr;
    if (!with) throw badControl(QStringLiteral("\"with\" must name an account by id or e-mail."));
    if (with->id == phone->ownerId) throw badControl(QStringLiteral("A phone is not shared with its owner."));
    // The share is active at once, with no invitation for the other account to accept first.
    const ShareRecord& record = recordShare(*phone, *with, QStringLiteral("active"), false);
    return Reply::json({{"share_id", record.id}, {"device", toJson(*phone, with->id)}});
}

// Holds a set-up at a progress (announced as the service would), or with {"hold": false} lets
// it go on from where it is.
Reply Phones::holdSetUp(const Request& request) {
    const QJsonValue id = request.json.value("id");
    if (!id.isString() || id.toString().isEmpty()) throw badControl(QStringLiteral("\"id\" must name a phone."));
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id.toString()) phone = &candidate;
    if (!phone) throw noPhone();
    if (phone->state != u"provisioning") throw badControl(QStringLiteral("The phone is not being set up."));
    const QJsonValue hold = request.json.value("hold");
    if (!hold.isUndefined() && !hold.isBool()) throw badControl(QStringLiteral("\"hold\" must be true or false."));
    // Handled before the progress is checked, so a release needs no "progress".
    if (hold.isBool() && !hold.toBool()) {
        // Only a held set-up is started again; one that is running keeps its own pace. Held at 40
        // and let go, the phone announces 60 after one step's delay. If the step from before the
        // hold is still due, scheduleProvisionStep adds none and that one carries on.
        if (phone->setUpHeld) {
            phone->setUpHeld = false;
            scheduleProvisionStep(*phone);
        }
        return Reply::json({{"device", toJson(*phone)}});
    }
    // Required for a hold, and 100 is left out because that is where a set-up ends. Fractions are
    // cut off below, so 39.7 holds at 39.
    const QJsonValue progress = request.json.value("progress");
    if (!progress.isDouble() || progress.toDouble() < 0 || progress.toDouble() >= 100)
        throw badControl(QStringLiteral("\"progress\" must be a number from 0 to 99."));
    // A step already due is not cancelled; it still fires, sees this flag and leaves the progress
    // alone.
    phone->setUpHeld = true;
    phone->progress = int(progress.toDouble());
    // The 95 here has to match settingUpPct, which provisionStep uses, or the same progress would
    // be announced under two different steps.
    publish_(phone->ownerId, {{"type", "device.progress"},
                              {"device_id", phone->id},
                              {"step", phone->progress >= 95 ? "setting_up" : "installing"},
                              {"pct", phone->progress}});
    return Reply::json({{"device", toJson(*phone)}});
}

// The service gives up on a phone's set-up: with "removed" it refunds and drops the phone,
// otherwise the phone stays, stopped. Either way the owner hears "device.provision_failed".
Reply Phones::failSetUp(const Request& request) {
    const QString id = request.json.value("id").toString();
    const auto at = std::find_if(phones_.begin(), phones_.end(), [&](const Phone& p) { return p.id == id; });
    if (at == phones_.end()) throw noPhone();
    const QJsonValue removedValue = request.json.value("removed");
    if (!removedValue.isUndefined() && !removedValue.isBool()) throw badControl(QStringLiteral("\"removed\" must be true or false."));
    const bool removed = removedValue.toBool(false);
    // A copy, because erasing makes `at` invalid while the notification still needs the owner and
    // the name.
    const Phone phone = *at;
    if (removed) {
        phones_.erase(at);
    } else if (phone.state == u"provisioning") {
        // Left set, the hold would block a later set-up: when an expired phone is paid for and
        // provisioned again, its first step would stop at this flag.
        at->setUpHeld = false;
        moveTo(phone.id, QStringLiteral("offline"));
    }
    const QJsonObject payload{{"device_id", phone.id}, {"device_name", phone.name}, {"removed", removed}};
    // The counter gives each failure its own notification id, even when the same phone fails
    // twice.
    publish_(phone.ownerId, {{"type", "notification"},
                             {"notification_id", QStringLiteral("nt-setup-%1").arg(++failures_)},
                             {"kind", "device.provision_failed"},
                             {"payload", payload}});
    return Reply::json({{"device_id", phone.id}, {"removed", removed}});
}

// An ownership offer accepted: the phone moves to the account "to", and the former owner hears
// "device.transfer.accepted" on the realtime channel.
Reply Phones::handOver(const Request& request) {
    // No standing offer is asked for: the phone passes to the named account whether or not one was
    // made.
    const QString id = request.json.value("id").toString();
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id) phone = &candidate;
    if (!phone) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    const Account* to = accounts_ ? accounts_->find(request.json.value("to").toString()) : nullptr;
    if (!to) throw badControl(QStringLiteral("\"to\" must name an account by id or e-mail."));
    if (to->id == phone->ownerId) throw badControl(QStringLiteral("The phone already belongs to that account."));
    // Kept before the owner is overwritten, as the notification goes to the account that gave the
    // phone away.
    const QString former = phone->ownerId;
    phone->ownerId = to->id;
    phone->ownerEmail = to->email;
    // The shares and the offer came from the former owner and end with the ownership. The count is
    // a field of its own, which setState can set apart from the list, so it has to be put to 0
    // separately.
    phone->sharedWith.clear();
    phone->offeredTo.clear();
    phone->shareCount = 0;
    const QJsonObject payload{{"device_id", phone->id}, {"transfer_id", "tr-" + phone->id}};
    publish_(former, {{"type", "notification"},
                      {"notification_id", QStringLiteral("nt-transfer-%1").arg(phone->id)},
                      {"kind", "device.transfer.accepted"},
                      {"payload", payload}});
    return Reply::json({{"device_id", phone->id}, {"owner", to->email}});
}
