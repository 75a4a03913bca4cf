// Test control: an account with many phones, for scrolling and for timing the phones pane.
// The phones differ in name, model, plan, state, region and days left, in a fixed pattern so
// that a run can be repeated.

#include "accounts.h"
#include "catalogue.h"
#include "phones.h"
#include "request.h"
#include "seed.h"
#include "standin_clock.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

constexpr int maxGenerated = 5000;

// Each list is indexed by the phone's number modulo its length, so lists of different lengths
// drift against each other and give many combinations.
const QStringList generatedNames = {"Phone", "Shop", "Studio", "Test rig", "Backup", "Social", "Media", "Sales"};
const QStringList generatedModels = {"Pixel 8", "Pixel 7", "Pixel 8 Pro", "Pixel 7a"};
// Most phones run or rest; a few are in each of the other states the pane tells apart.
const QStringList generatedStates = {"online", "online",  "offline",   "online",      "offline",
                                     "online", "expired", "suspended", "maintenance", "offline"};

constexpr int maxFleet = 20000;

// What only a phone in one of the other states, or with a history of its own, carries.
const QStringList notRepeated = {"progress",      "upgrading",       "suspension_reason", "shared_with", "shared_after_transfer",
                                 "offered_to",    "offer_message",   "offer_note",        "offer_carry", "paid_ahead",
                                 "retained_days", "days_not_refundable", "share_count"};

Refusal badGenerate(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

}  // namespace

Reply Phones::generate(const Request& request) {
    // Without an accounts store the owner stays null, and the request gets the same 400 as for an
    // unknown account.
    const Account* owner = accounts_ ? accounts_->find(request.json.value("account").toString()) : nullptr;
    if (!owner) throw badGenerate(QStringLiteral("\"account\" must name an account by id or e-mail."));
    const QJsonValue count = request.json.value("count");
    if (!count.isDouble() || count.toDouble() < 1 || count.toDouble() > maxGenerated)
        throw badGenerate(QStringLiteral("\"count\" must be a number from 1 to %1.").arg(maxGenerated));

    // Only codes the catalogue knows are used. Both lists must end up with something in them,
    // since their sizes are divisors in the loop.
    QStringList regions;
    for (const QString& code : {QStringLiteral("US"), QStringLiteral("EU"), QStringLiteral("SG")})
        if (catalogue_.hasRegion(code)) regions << code;
    QStringList plans;
    for (const QString& id : {QStringLiteral("lite"), QStringLiteral("cloud"), QStringLiteral("pro"), QStringLiteral("gaming")})
        if (catalogue_.hasPlan(id)) plans << id;
    if (regions.isEmpty() || plans.isEmpty()) throw badGenerate(QStringLiteral("The seed has no regions or plans to use."));

    const qint64 now = clock_.nowMs();
    QJsonArray ids;
    for (int i = 0; i < count.toInt(); ++i) {
        // The counter is a member and runs on between requests, so ids do not repeat: after five
        // phones the next request starts at "gen-0006". Four digits is the least width, and 10000
        // gives "gen-10000".
        const int n = ++generated_;
        Phone phone;
        phone.id = QStringLiteral("gen-%1").arg(n, 4, 10, QLatin1Char('0'));
        phone.ownerId = owner->id;
        phone.ownerEmail = owner->email;
        // For n = 1 the pattern gives "Shop 1", a "Pixel 7", online, created 2 days ago and with 7
        // days left.
        phone.name = generatedNames[n % generatedNames.size()] + u' ' + QString::number(n);
        phone.model = generatedModels[n % generatedModels.size()];
        phone.androidVersion = n % 3 == 0 ? QStringLiteral("14") : QStringLiteral("15");
        phone.region = regions[n % regions.size()];
        phone.deviceCode = phone.region + u'-' + QString::number(5000 + n);
        phone.plan = plans[n % plans.size()];
        phone.state = generatedStates[n % generatedStates.size()];
        phone.term = QStringLiteral("month");
        phone.purchasedDays = catalogue_.termDays(phone.term).value_or(30);
        phone.priceCents = catalogue_.termPriceCents(phone.plan, phone.term).value_or(0);
        phone.createdMs = now - qint64(n % 90 + 1) * dayMs;
        phone.lastUsedMs = phone.createdMs;
        // An expired phone needs a renewal date in the past, so its days are negative: n = 6 gives
        // -(1 + 1), two days ago. The others get 0 to 59: n = 9 gives 63 % 60, three days ahead.
        const int daysLeft = phone.state == u"expired" ? -(n % 5 + 1) : (n * 7) % 60;
        phone.renewsOnMs = now + qint64(daysLeft) * dayMs;
        phones_.append(phone);
        ids.append(phone.id);
    }
    return Reply::json({{"added", ids.size()}, {"ids", ids}});
}

// Appends copies of seed phones until the array holds the total asked for; n numbers the copies,
// not the whole fleet. Asking for the number already there adds nothing, and a total out of range
// throws before the seed is changed.
void Seed::growFleet(int phones) {
    QJsonArray all = array("phones");
    if (phones < all.size() || phones > maxFleet) {
        throw std::runtime_error(
            QStringLiteral("a fleet takes from the %1 phones of the seed up to %2").arg(all.size()).arg(maxFleet).toStdString());
    }
    if (all.isEmpty()) throw std::runtime_error("the seed has no phone to repeat");
    // Only phones of the first phone's owner are copied, so the whole growth belongs to one
    // account. The first phone matches itself, which leaves at least one pattern for the modulo
    // below.
    const QString owner = all.first().toObject().value("owner").toString();
    QList<QJsonObject> patterns;
    for (const QJsonValue& value : std::as_const(all))
        if (value.toObject().value("owner").toString() == owner) patterns.append(value.toObject());

    for (int n = 1; all.size() < phones; ++n) {
        // Patterns are taken in turn: with four of them, n = 5 copies the first again.
        QJsonObject phone = patterns[(n - 1) % patterns.size()];
        for (const QString& key : notRepeated) phone.remove(key);
        const QString number = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        phone.insert("id", "fl-" + number);
        phone.insert("name", "Fleet " + number);
        phone.insert("device_code", phone.value("region").toString() + "-F" + number);
        // Odd copies are online and even ones offline; copies 1, 4, 7 and so on get a thumbnail.
        phone.insert("state", n % 2 ? "online" : "offline");
        phone.insert("thumbnail", n % 3 == 1);
        // An ended term would make it expired whatever its state says.
        if (phone.value("renews_in_days").toDouble(30) <= 0) phone.insert("renews_in_days", 30);
        all.append(phone);
    }
    // The array was read into a local, so the new phones reach the seed only through this insert.
    json.insert("phones", all);
}
