// Buying a phone (with its set-up announced step by step), renaming it or changing its
// model, resetting it, switching root and removing it.

#include "phones.h"

#include "catalogue.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "standin_settings.h"

namespace {

// Serves the owner's changes to phones, from the order to the removal, and turns phones and
// wallets into JSON and back. The handlers work on the shared phones_ and wallets_: a purchase
// takes the money, appends a phone in "provisioning" and schedules its first step. From there
// scheduleProvisionStep and provisionStep call each other through the clock until the progress
// reaches 100 and the phone goes online. The restore methods lay saved values over what is already
// in memory, so restoreChanges has to run once the phones it names are in phones_.
constexpr int stepPct = 20;
// The last stretch of a set-up: announced as its own step, which the client shows as finishing.
constexpr int settingUpPct = 95;

// Sends the field's name along with the message, so the caller can tell which input was refused.
Refusal invalid(const QString& field, const QString& message) {
    return Refusal{400, QStringLiteral("invalid_request"), message, false, {{"field", field}}};
}

}  // namespace

void Phones::addChangeRoutes(Router& router) {
    using Access = Router::Access;
    // Purchase looks after its idempotency key itself, in purchases_, rather than through
    // onceByKey: a repeat is answered with the phone as it is by then, not with a stored reply.
    router.add("POST", "/v1/devices", Access::bearer, [this](Request& r) { return purchase(r); });
    router.add("PATCH", "/v1/devices/{}", Access::bearer, [this](Request& r) { return change(r); });
    router.add("DELETE", "/v1/devices/{}", Access::bearer, [this](Request& r) { return remove(r); });
    router.add("POST", "/v1/devices/{}/reset", Access::bearer, [this](Request& r) { return reset(r); });
    router.add("POST", "/v1/devices/{}/root", Access::bearer, [this](Request& r) { return root(r); });
}

// A purchase is paid from the wallet: the term's price, or the coupon's total. A repeated order
// (same key, same body) is answered with the phone it bought and charged once; the same key
// with another body is refused. Refusals are not remembered, so a refused order may be sent
// again with its key once what stood in its way has gone.
Reply Phones::purchase(const Request& request) {
    const QString key = QString::fromUtf8(request.header("idempotency-key"));
    // The account is part of the slot, so two accounts may use the same key without meeting each
    // other's orders.
    const QString slot = request.accountId + u' ' + key;
    if (!key.isEmpty()) {
        if (const auto it = purchases_.constFind(slot); it != purchases_.cend()) {
            if (it->body != request.body) {
                throw Refusal{409, QStringLiteral("idempotency_conflict"),
                              QStringLiteral("This key was used for another order. Start the order again.")};
            }
            if (const Phone* phone = find(it->phoneId)) return Reply::json({{"device", toJson(*phone)}}, 201);
        }
    }
    Phone phone;
    phone.plan = request.text("plan");
    phone.region = request.text("region");
    phone.term = request.text("term");
    phone.androidVersion = request.text("android_version");
    phone.name = request.text("name");
    // Each check from here to the balance runs before money is taken or a phone is added, so a
    // refused order leaves nothing to undo. A new check belongs above the charge as well.
    if (!catalogue_.hasPlan(phone.plan)) throw invalid("plan", QStringLiteral("There is no such plan."));
    if (!catalogue_.hasRegion(phone.region)) throw invalid("region", QStringLiteral("There is no such region."));
    const auto days = catalogue_.termDays(phone.term);
    if (!days) throw invalid("term", QStringLiteral("There is no such term."));
    if (phone.androidVersion.isEmpty() || phone.name.isEmpty()) {
        throw invalid("name", QStringLiteral("A phone needs a name and an Android version."));
    }
    if (!catalogue_.hasRoom(phone.region, phone.plan)) {
        throw Refusal{409, QStringLiteral("capacity_unavailable"),
                      QStringLiteral("No capacity in that region right now. Pick another one.")};
    }
    if (request.json.value("root").toBool() && !catalogue_.rootAvailable(phone.plan))
        throw Refusal{409, QStringLiteral("root_not_available"), QStringLiteral("This plan has no root access.")};
    const qint64 termPrice = catalogue_.termPriceCents(phone.plan, phone.term).value_or(0);
    qint64 due = termPrice;
    bool lifetime = false;
    // A code of nothing but spaces counts as no coupon. Otherwise the quote's total replaces the
    // term's price as the amount due now, and its duration decides what the renewals cost. While
    // no quoting function is set, a code that isn't blank is refused.
    if (const auto code = request.optionalText("coupon"); code && !code->trimmed().isEmpty()) {
        if (!couponQuote) throw Refusal{400, QStringLiteral("coupon_invalid"), QStringLiteral("That code isn't valid.")};
        const QJsonObject quote = couponQuote(code->trimmed(), phone.plan, phone.term);
        due = quote.value("total_cents").toInteger();
        lifetime = quote.value("duration").toString() == u"lifetime";
    }
    // A reference into the wallets, so the subtraction below changes the stored balance; an
    // account without a wallet gets one holding 0. With 500 in it and 1299 due, the order is
    // refused with 799 as "short_cents"; a balance equal to the amount due passes and ends at 0.
    qint64& balance = wallets_[request.accountId];
    if (balance < due) {
        throw Refusal{402, QStringLiteral("insufficient_balance"),
                      QStringLiteral("Your balance is too low for this. Add money and try again."), false,
                      {{"short_cents", due - balance}}};
    }
    balance -= due;
    // The counter is raised here and read again for the device code, so both carry one number:
    // with bought_ at 4 and the region "eu", the phone becomes "ph-n5" with the code "eu-N5".
    // Swapping the two lines would part them.
    phone.id = QStringLiteral("ph-n%1").arg(++bought_);
    phone.ownerId = request.accountId;
    phone.model = QStringLiteral("Pixel 9");
    phone.deviceCode = QStringLiteral("%1-N%2").arg(phone.region).arg(bought_);
    phone.state = QStringLiteral("provisioning");
    phone.progress = 0;
    phone.createdMs = clock_.nowMs();
    phone.lastUsedMs = phone.createdMs;
    // A lifetime coupon keeps its price at every renewal.
    phone.priceCents = lifetime ? due : termPrice;
    phone.purchasedDays = *days;
    phone.renewsOnMs = phone.createdMs + *days * dayMs;
    phones_.append(phone);
    if (!key.isEmpty()) purchases_.insert(slot, Bought{request.body, phone.id});
    // The list holds a copy, so the step is scheduled on that one: setUpStepDue set on the local
    // phone would be lost, and a second chain could then start.
    scheduleProvisionStep(phones_.last());
    return Reply::json({{"device", toJson(phone)}}, 201);
}

// A step already due carries the set-up on, so a second chain would double its pace.
void Phones::scheduleProvisionStep(Phone& phone) {
    if (phone.setUpStepDue) return;
    phone.setUpStepDue = true;
    // The step takes the id and not the reference, since phones_ may grow or shrink before it runs
    // and the record may have moved or gone.
    const QString id = phone.id;
    clock_.schedule(settings_.provisionStepMs, [this, id] { provisionStep(id); });
}

// Carries the set-up one step further and announces it. The phone is looked up afresh; if it was
// removed in the meantime, the loop finds nothing and the chain ends.
void Phones::provisionStep(const QString& phoneId) {
    for (Phone& phone : phones_) {
        if (phone.id != phoneId) continue;
        // Cleared before the checks below: if it stayed set when the chain stops,
        // scheduleProvisionStep would turn down every later attempt to start it again.
        phone.setUpStepDue = false;
        // A held set-up ends its chain here and holdSetUp starts a new one on release. A phone
        // that has left "provisioning" is not pulled back into it.
        if (phone.state != u"provisioning" || phone.setUpHeld) return;
        // From 0 the progress runs 20, 40, 60, 80, then 95, as the cap cuts 100 down, and the
        // sixth step makes it 100. The cap guarantees that "setting_up" is announced at 95 before
        // the phone goes online, whatever progress the set-up went on from.
        phone.progress = phone.progress >= settingUpPct ? 100 : std::min(settingUpPct, phone.progress + stepPct);
        const char* step = phone.progress >= settingUpPct ? "setting_up" : "installing";
        publish_(phone.ownerId,
                 {{"type", "device.progress"}, {"device_id", phone.id}, {"step", step}, {"pct", phone.progress}});
        if (phone.progress >= 100) {
            moveTo(phone.id, QStringLiteral("online"));
        } else {
            scheduleProvisionStep(phone);
        }
        return;
    }
}

Reply Phones::change(const Request& request) {
    // A phone shared with the caller is seen but set by its owner only.
    if (visible(request).ownerId != request.accountId)
        throw Refusal{403, QStringLiteral("forbidden"), QStringLiteral("Only the phone's owner can change it.")};
    Phone& phone = owned(request);
    // Every field is checked before any is kept, so a refusal leaves the phone as it was.
    Phone changed = phone;
    if (request.json.contains("name")) {
        const QString name = request.text("name").trimmed();
        // Characters, not UTF-16 units: a name of 64 emoji is a name of 64 characters.
        if (name.isEmpty() || name.toUcs4().size() > 64) throw invalid("name", QStringLiteral("A name has 1 to 64 characters."));
        changed.name = name;
    }
    if (request.json.contains("model")) {
        const QString model = request.text("model").trimmed();
        // No list of models is consulted: text that isn't blank is kept as sent, without the
        // spaces around it.
        if (model.isEmpty()) throw Refusal{400, QStringLiteral("invalid_model"), QStringLiteral("That model is not known.")};
        changed.model = model;
    }
    // Works on the copy like the fields above, so a refusal thrown in there also leaves the stored
    // phone alone.
    changeStream(changed, request.json);
    // Stays empty without a "model_profile", and then the restart test below reads false.
    QJsonObject outcome;
    if (request.json.contains("model_profile")) outcome = applyProfile(changed, request.json);
    phone = std::move(changed);
    // Only now: a restart moves the stored phone, which the copy above would overwrite.
    if (outcome.value("restarting").toBool()) restartPhone(phone.id);
    // The device itself: the client reads the stream-setting answer as a device record; a
    // profile's answer carries it with the outcome.
    if (request.json.contains("model_profile")) {
        outcome.insert("device", toJson(phone));
        return Reply::json(outcome);
    }
    return Reply::json(toJson(phone));
}

// Drops the record only: the wallet is not credited, and a set-up step still due finds no phone by
// this id and does nothing.
Reply Phones::remove(const Request& request) {
    const Phone& phone = owned(request);
    // Copied out first, because `phone` refers into the very list that removeIf rearranges while
    // it compares.
    const QString id = phone.id;
    phones_.removeIf([&](const Phone& p) { return p.id == id; });
    return Reply::json({{"deleted", true}});
}

// Only "factory" changes the phone: it loses root, stops, and is offline after stopMs. "soft" is
// checked and confirmed, with the record left as it is.
Reply Phones::reset(const Request& request) {
    Phone& phone = owned(request);
    if (phone.state == u"provisioning") {
        throw Refusal{409, QStringLiteral("provisioning_in_progress"), QStringLiteral("The phone is still being set up.")};
    }
    const QString mode = request.text("mode");
    if (mode != u"soft" && mode != u"factory") throw invalid("mode", QStringLiteral("\"mode\" is soft or factory."));
    if (mode == u"factory") {
        phone.rootEnabled = false;
        moveTo(phone.id, QStringLiteral("stopping"));
        later(phone.id, settings_.stopMs, QStringLiteral("offline"));
    }
    return Reply::json({{"mode", mode}});
}

Reply Phones::root(const Request& request) {
    Phone& phone = owned(request);
    // A missing value or a number is refused rather than read as false, which would switch root
    // off unasked.
    if (!request.json.value("enabled").isBool()) throw invalid("enabled", QStringLiteral("\"enabled\" is true or false."));
    const bool enabled = request.json.value("enabled").toBool();
    // The plan matters for switching on only; switching off works on each plan.
    if (enabled && !catalogue_.rootAvailable(phone.plan)) {
        throw Refusal{409, QStringLiteral("root_not_available"), QStringLiteral("This plan has no root access.")};
    }
    phone.rootEnabled = enabled;
    // A running phone restarts to take the switch over; in another state only the flag is stored.
    if (phone.state == u"online") {
        restartPhone(phone.id);
    }
    return Reply::json({{"root_enabled", enabled}});
}

// Writes the records under the keys restoreChanges reads, so a field added here needs its
// counterpart there. An absent retention date is written as null, which on reading clears the
// date, whereas a missing key leaves it.
QJsonArray Phones::changes() const {
    QJsonArray saved;
    for (const Phone& phone : phones_) {
        saved.append(QJsonObject{{"id", phone.id},
                                 {"name", phone.name},
                                 {"state", phone.state},
                                 {"root_enabled", phone.rootEnabled},
                                 {"auto_renew", phone.autoRenew},
                                 {"term", phone.term},
                                 {"plan", phone.plan},
                                 {"price_cents", phone.priceCents},
                                 {"purchased_days", phone.purchasedDays},
                                 {"renews_on_ms", phone.renewsOnMs},
                                 {"paid_ahead", savedPaidAhead(phone)},
                                 {"running_term", savedRunningTerm(phone)},
                                 {"days_not_refundable", phone.daysNotRefundable},
                                 {"retained_until_ms", phone.retainedUntilMs ? QJsonValue(*phone.retainedUntilMs) : QJsonValue()},
                                 {"suspension_reason", phone.suspensionReason},
                                 {"stream_quality", phone.streamQuality},
                                 {"resolution", phone.resolution},
                                 {"restart_schedule", phone.restartSchedule},
                                 {"model_profile", phone.modelProfile},
                                 {"proxy", phone.proxy}});
    }
    return saved;
}

QJsonObject Phones::savedWallets() const {
    QJsonObject saved;
    for (auto it = wallets_.cbegin(); it != wallets_.cend(); ++it) saved.insert(it.key(), it.value());
    return saved;
}

void Phones::restoreWallets(const QJsonObject& saved) {
    // Accounts the file doesn't name keep their balance, and so do those whose saved value is not
    // a number.
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (it.value().isDouble()) wallets_[it.key()] = it.value().toInteger();
}

// Lays saved fields over phones already in the list; an entry with an unknown id is skipped and
// creates no phone. For most fields a missing or mistyped value keeps what the phone has, so older
// files can still be read.
void Phones::restoreChanges(const QJsonArray& saved) {
    for (const QJsonValue& value : saved) {
        const QJsonObject object = value.toObject();
        Phone* phone = findPhone(object.value("id").toString());
        if (!phone) continue;
        if (object.value("name").isString()) phone->name = object.value("name").toString();
        // A phone caught between states stays there: its timers are not kept (as with a seed's).
        if (object.value("state").isString()) phone->state = object.value("state").toString();
        phone->rootEnabled = object.value("root_enabled").toBool(phone->rootEnabled);
        phone->autoRenew = object.value("auto_renew").toBool(phone->autoRenew);
        // The plan comes before the term, because the term's price is looked up for the plan the
        // phone then has. A plan the catalogue doesn't know is passed over.
        if (const QString plan = object.value("plan").toString(); catalogue_.hasPlan(plan)) phone->plan = plan;
        if (const QString term = object.value("term").toString(); catalogue_.termDays(term)) {
            phone->term = term;
            // A file from before prices were kept: priced as the catalogue prices the term.
            phone->priceCents = catalogue_.termPriceCents(phone->plan, term).value_or(phone->priceCents);
        }
        // Has to follow the catalogue's price above and replace it: a phone bought with a lifetime
        // coupon at 499 must not go back to a list price of 999.
        if (object.value("price_cents").isDouble()) phone->priceCents = object.value("price_cents").toInteger();
        if (object.value("purchased_days").isDouble()) phone->purchasedDays = object.value("purchased_days").toInt();
        if (object.value("renews_on_ms").isDouble()) phone->renewsOnMs = object.value("renews_on_ms").toInteger();
        if (object.value("paid_ahead").isArray()) phone->paidAhead = restoredPaidAhead(object.value("paid_ahead").toArray());
        // Goes by the key's presence, not its type, and leaves reading the value to
        // restoredRunningTerm.
        if (object.contains("running_term")) phone->runningLeg = restoredRunningTerm(object.value("running_term"));
        // A negative count is raised to 0, so -3 in the file gives 0 days.
        if (object.value("days_not_refundable").isDouble())
            phone->daysNotRefundable = std::max(0, object.value("days_not_refundable").toInt());
        // Three cases: a number sets the date, a null or other value clears it, and a missing key
        // leaves it.
        if (object.contains("retained_until_ms")) {
            const QJsonValue kept = object.value("retained_until_ms");
            phone->retainedUntilMs = kept.isDouble() ? std::optional<qint64>(kept.toInteger()) : std::nullopt;
        }
        if (object.contains("suspension_reason")) phone->suspensionReason = object.value("suspension_reason");
        phone->streamQuality = object.value("stream_quality");
        phone->resolution = object.value("resolution");
        phone->restartSchedule = object.value("restart_schedule");
        phone->modelProfile = object.value("model_profile");
        phone->proxy = object.value("proxy");
    }
}
