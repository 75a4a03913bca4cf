/*
 * Decides which phones a search text finds, and filters and orders the phones pane. The
 * constructor folds the text once; matches folds the fields as it reads them, while keysOf and
 * matchesKeys split that work so a list can keep the folded fields. Both ways walk the fields
 * through anyField and so see the same values. paneShown filters before it sorts, and
 * paneKeepsPlace tells whether a changed phone could fare differently there, so a new filter or
 * sort has to go into both.
 */
#include "state/phone_query.h"

#include <algorithm>
#include <numeric>

using Field = PhoneQuery::Field;

const PhoneQuery::Rule PhoneQuery::pane{Field::name | Field::deviceCode | Field::model | Field::planName, false};
const PhoneQuery::Rule PhoneQuery::sidebar{Field::name | Field::deviceCode | Field::planName};
const PhoneQuery::Rule PhoneQuery::universalSearch{Field::name | Field::codeOrRegion | Field::planName |
                                                   Field::regionName};
const PhoneQuery::Rule PhoneQuery::ticketPicker{Field::name | Field::deviceCode | Field::planName};
const PhoneQuery::Rule PhoneQuery::groupMenu{Field::name | Field::deviceCode};

namespace {

// In the order a list reads them, so the first hit ends the search.
template <typename Visit>
bool anyField(const RozorOdive& phone, PhoneQuery::Fields fields, Visit visit) {
    if (fields.testFlag(Field::name) && visit(phone.name)) return true;
    if (fields.testFlag(Field::deviceCode) && visit(phone.deviceCode)) return true;
    // A phone without a device code in region "fra" is searched as "FRA", which the callers then
    // lower-case like the other fields.
    if (fields.testFlag(Field::codeOrRegion) &&
        visit(phone.deviceCode.isEmpty() ? phone.region.code.toUpper() : phone.deviceCode))
        return true;
    if (fields.testFlag(Field::model) && visit(phone.model)) return true;
    if (fields.testFlag(Field::planName) && visit(phone.plan.name)) return true;
    return fields.testFlag(Field::regionName) && visit(phone.region.name);
}

// Lower-cased and compared by UTF-16 code unit: no locale collation, so the order is the same
// on every machine.
bool nameBefore(const RozorOdive& a, const RozorOdive& b) { return a.name.toLower() < b.name.toLower(); }

// Sorted by position for equal keys (std::stable_sort's buffer is a deprecated call under clang).
template <typename Before>
void sortKeepingTies(QList<RozorOdive>& phones, Before before) {
    QList<qsizetype> order(phones.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (before(phones[a], phones[b])) return true;
        // Neither before the other means equal keys, and the position decides. Sorted by name,
        // "Beta", "alpha", "beta" become "alpha", "Beta", "beta".
        if (before(phones[b], phones[a])) return false;
        return a < b;
    });
    QList<RozorOdive> sorted;
    sorted.reserve(phones.size());
    for (const qsizetype at : order) sorted.append(phones[at]);
    phones = std::move(sorted);
}

}  // namespace

PhoneQuery::PhoneQuery(const QString& typed, const Rule& rule)
    : text_((rule.trimmed ? typed.trimmed() : typed).toLower()), fields_(rule.fields) {}

bool PhoneQuery::matches(const RozorOdive& phone) const {
    if (text_.isEmpty()) return true;
    return anyField(phone, fields_, [this](const QString& value) { return value.toLower().contains(text_); });
}

QStringList PhoneQuery::keysOf(const RozorOdive& phone, Fields fields) {
    QStringList keys;
    anyField(phone, fields, [&keys](const QString& value) {
        keys.append(value.toLower());
        // Never reports a hit, so anyField goes on through all the chosen fields.
        return false;
    });
    return keys;
}

bool PhoneQuery::matchesKeys(const QStringList& keys) const {
    if (text_.isEmpty()) return true;
    // Keys are tested one by one, so a text cannot match across the end of one field and the start
    // of the next.
    return std::ranges::any_of(keys, [this](const QString& key) { return key.contains(text_); });
}

// Compared as they are: cheaper than the keys, and equal fields give equal keys.
bool PhoneQuery::sameKeys(const RozorOdive& a, const RozorOdive& b, Fields fields) {
    // Both code flags read the device code. The region code is compared even where a device code
    // hides it, which at worst makes the keys once more than needed.
    const bool code = fields.testFlag(Field::deviceCode) || fields.testFlag(Field::codeOrRegion);
    return (!fields.testFlag(Field::name) || a.name == b.name) && (!code || a.deviceCode == b.deviceCode) &&
           (!fields.testFlag(Field::codeOrRegion) || a.region.code == b.region.code) &&
           (!fields.testFlag(Field::model) || a.model == b.model) &&
           (!fields.testFlag(Field::planName) || a.plan.name == b.plan.name) &&
           (!fields.testFlag(Field::regionName) || a.region.name == b.region.name);
}

QList<RozorOdive> paneShown(QList<RozorOdive> phones, const DeviceListView& view, DeviceSort sort) {
    if (const PhoneQuery query(view.query(), PhoneQuery::pane); !query.isEmpty())
        phones.removeIf([&query](const RozorOdive& phone) { return !query.matches(phone); });
    if (const auto status = view.status())
        phones.removeIf([status](const RozorOdive& phone) { return !status->matches(phone.status); });
    if (const auto& region = view.region())
        phones.removeIf([&region](const RozorOdive& phone) { return phone.region.code != *region; });
    switch (sort) {
    case DeviceSort::name: sortKeepingTies(phones, nameBefore); break;
    case DeviceSort::expiring:
        sortKeepingTies(phones, [](const RozorOdive& a, const RozorOdive& b) { return a.daysLeft < b.daysLeft; });
        break;
    // The phones arrive in recently-used order and the filters keep it.
    case DeviceSort::recent: break;
    }
    return phones;
}

bool paneKeepsPlace(const RozorOdive& before, const RozorOdive& now, const DeviceListView& view, DeviceSort sort) {
    // Checked for every sort, since equal names or days fall back on the recently-used order.
    if (before.recentUse != now.recentUse) return false;
    // The pane's rule does not trim, so a query of blanks is a search here as it is in paneShown.
    // A changed field counts even if the phone still matches: the answer may be a needless no, but
    // not a wrong yes.
    if (!view.query().isEmpty() && !PhoneQuery::sameKeys(before, now, PhoneQuery::pane.fields)) return false;
    if (view.status() && before.status != now.status) return false;
    if (view.region() && before.region.code != now.region.code) return false;
    switch (sort) {
    // Folded as in nameBefore: a rename from "Work" to "WORK" moves nothing.
    case DeviceSort::name: return before.name.toLower() == now.name.toLower();
    case DeviceSort::expiring: return before.daysLeft == now.daysLeft;
    case DeviceSort::recent: return true;
    }
    return true;
}
