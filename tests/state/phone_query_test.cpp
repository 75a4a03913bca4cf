/*
 * Checks how typed text and filters pick phones from a list, and what a changed phone means for
 * the result. PhoneQuery tests one phone against the text under a rule, which sets the fields to
 * read and whether the text is trimmed; keys made beforehand must give the same answer. paneShown
 * filters and sorts a whole list, while paneKeepsPlace tells from one phone's old and new state
 * whether it can stay where it is. The tests are mostly tables of cases, run on phones from a
 * shared helper.
 */
#include "state/phone_query.h"

#include <gtest/gtest.h>

namespace {

// Without a code the device code is empty while the region's code and name stay set, so a case can
// tell which of the two codes was read. Words such as "pixel", "cloud" and "frank" each occur in
// one field only, so a match shows that this field was searched.
RozorOdive phone(const QString& id, const QString& name, bool withCode = true) {
    RozorOdive p;
    p.id = id;
    p.name = name;
    p.deviceCode = withCode ? QStringLiteral("US-1001") : QString();
    p.model = QStringLiteral("Pixel 7");
    p.plan.name = QStringLiteral("Cloud Pro");
    p.region.code = QStringLiteral("de");
    p.region.name = QStringLiteral("Frankfurt");
    return p;
}

// Keeps the list's order, so comparing ids checks the sorting as well as the choice of phones.
QStringList idsOf(const QList<RozorOdive>& phones) {
    QStringList ids;
    for (const RozorOdive& p : phones) ids << p.id;
    return ids;
}

}  // namespace

TEST(PhoneQuery, EachListReadsItsOwnFieldsInAnyCaseAndTrimsWhenItsRuleSays) {
    struct Case {
        const char* list;
        const PhoneQuery::Rule& rule;
        const char* typed;
        bool withCode;
        bool matches;
    };
    const PhoneQuery::Rule& pane = PhoneQuery::pane;
    const PhoneQuery::Rule& sidebar = PhoneQuery::sidebar;
    const PhoneQuery::Rule& search = PhoneQuery::universalSearch;
    const PhoneQuery::Rule& ticket = PhoneQuery::ticketPicker;
    const PhoneQuery::Rule& groupMenu = PhoneQuery::groupMenu;
    // The plan counts in every list here but the group menu. The model counts in the pane but not
    // in the sidebar, universal search or ticket picker, and the region counts in universal
    // search. Text may match inside a field, as "rk 2" does in "Work 2". Empty text matches, so
    // three spaces match once trimmed but not in the pane, where no field contains them.
    const Case cases[] = {
        {"pane", pane, "WORK", true, true},
        {"pane", pane, "rk 2", true, true},
        {"pane", pane, "us-1001", true, true},
        {"pane", pane, "pixel", true, true},
        {"pane", pane, "cloud pro", true, true},
        {"pane", pane, "frank", true, false},
        {"pane", pane, " work", true, false},   // used as typed
        {"pane", pane, "", true, true},
        {"pane", pane, "   ", true, false},
        {"sidebar", sidebar, "  Work 2 ", true, true},
        {"sidebar", sidebar, "1001", true, true},
        {"sidebar", sidebar, "pro", true, true},
        {"sidebar", sidebar, "pixel", true, false},
        {"sidebar", sidebar, "frank", true, false},
        {"sidebar", sidebar, "de", false, false},
        {"sidebar", sidebar, "   ", true, true},
        {"universal search", search, " frankfurt ", true, true},
        {"universal search", search, "US-1001", true, true},
        {"universal search", search, "cloud", true, true},
        {"universal search", search, "pixel", true, false},
        {"universal search", search, "DE", false, true},   // no code: the region's
        {"universal search", search, "de", true, false},   // a code of its own hides the region's
        {"ticket picker", ticket, " cloud ", true, true},
        {"ticket picker", ticket, "us-", true, true},
        {"ticket picker", ticket, "pixel", true, false},
        {"ticket picker", ticket, "frank", true, false},
        {"ticket picker", ticket, " ", true, true},
        {"group menu", groupMenu, "work", true, true},
        {"group menu", groupMenu, "1001", true, true},
        {"group menu", groupMenu, "cloud", true, false},
        {"group menu", groupMenu, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " '" + c.typed + "'" + (c.withCode ? "" : " without a code"));
        const RozorOdive p = phone(QStringLiteral("a"), QStringLiteral("Work 2"), c.withCode);
        const PhoneQuery query(QString::fromUtf8(c.typed), c.rule);
        EXPECT_EQ(query.matches(p), c.matches);
        // The keys have to be made from the same rule's fields, or the query would look through
        // text its list doesn't search.
        EXPECT_EQ(query.matchesKeys(PhoneQuery::keysOf(p, c.rule.fields)), c.matches);
    }
}

TEST(PhoneQuery, KeysNeedMakingAgainOnlyWhenASearchedFieldChanged) {
    struct Case {
        const char* what;
        const PhoneQuery::Rule& rule;
        // A plain function pointer, so the changes in the table must be lambdas without captures.
        void (*change)(RozorOdive&);
        bool same;
        bool withCode = true;
    };
    // A new region code leaves the sidebar's keys alone, since that rule doesn't read it. In
    // universal search it changes them when the phone has no code of its own, because the region's
    // code is then searched instead.
    const Case cases[] = {
        {"status, sidebar", PhoneQuery::sidebar, [](RozorOdive& p) { p.status = DeviceStatus::expired; }, true},
        {"model, sidebar", PhoneQuery::sidebar, [](RozorOdive& p) { p.model = QStringLiteral("Other"); }, true},
        {"model, pane", PhoneQuery::pane, [](RozorOdive& p) { p.model = QStringLiteral("Other"); }, false},
        {"name", PhoneQuery::sidebar, [](RozorOdive& p) { p.name = QStringLiteral("Home"); }, false},
        {"plan", PhoneQuery::sidebar, [](RozorOdive& p) { p.plan.name = QStringLiteral("Lite"); }, false},
        {"region code, sidebar", PhoneQuery::sidebar, [](RozorOdive& p) { p.region.code = QStringLiteral("sg"); }, true},
        {"region code, search, no code", PhoneQuery::universalSearch,
         [](RozorOdive& p) { p.region.code = QStringLiteral("sg"); }, false, false},
        {"region name, search", PhoneQuery::universalSearch,
         [](RozorOdive& p) { p.region.name = QStringLiteral("Singapore"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RozorOdive before = phone(QStringLiteral("a"), QStringLiteral("Work 2"), c.withCode);
        RozorOdive after = before;
        c.change(after);
        // sameKeys() has to agree with comparing the keys themselves: a yes for differing keys
        // would let a caller keep outdated ones, and a no for equal keys would have them made
        // again for nothing.
        EXPECT_EQ(PhoneQuery::sameKeys(before, after, c.rule.fields), c.same);
        EXPECT_EQ(PhoneQuery::keysOf(before, c.rule.fields) == PhoneQuery::keysOf(after, c.rule.fields), c.same);
    }
}

TEST(PaneShown, SearchesStatusAndRegionKeepPhonesThenTheSortOrdersThemKeepingTies) {
    QList<RozorOdive> phones;
    const auto add = [&phones](const char* id, const char* name, DeviceStatus status, const char* region, int days) {
        RozorOdive p = phone(QString::fromLatin1(id), QString::fromLatin1(name));
        p.status = status;
        p.region.code = QString::fromLatin1(region);
        p.daysLeft = days;
        phones << p;
    };
    // In recently-used order.
    add("1", "beta", DeviceStatus::online, "de", 5);
    // This phone and the next differ in name only by case and both have two days left, so they tie
    // under both sorts, and 2 must stay ahead of 3.
    add("2", "Alpha", DeviceStatus::reconnecting, "us", 2);
    add("3", "alpha", DeviceStatus::offline, "de", 2);
    add("4", "Gamma", DeviceStatus::expired, "de", 0);

    struct Case {
        const char* what;
        DeviceListView view;
        DeviceSort sort;
        QStringList ids;
    };
    const auto view = [](const char* query, std::optional<DeviceFilter> status, std::optional<QString> region) {
        return DeviceListView(QString::fromUtf8(query), status, std::move(region), std::nullopt, std::nullopt);
    };
    // Running takes in reconnecting as well as online, so 1 and 2 pass; adding the region "de"
    // then drops 2, which is in "us". The search ignores case but the region filter doesn't. The
    // pane doesn't trim, so " alpha" with its leading space finds nothing.
    const Case cases[] = {
        {"nothing set", view("", {}, {}), DeviceSort::recent, {"1", "2", "3", "4"}},
        {"name, ties in place", view("", {}, {}), DeviceSort::name, {"2", "3", "1", "4"}},
        {"expiring, ties in place", view("", {}, {}), DeviceSort::expiring, {"4", "2", "3", "1"}},
        {"search", view("ALPHA", {}, {}), DeviceSort::recent, {"2", "3"}},
        {"search as typed", view(" alpha", {}, {}), DeviceSort::recent, {}},
        {"running", view("", DeviceFilter::running, {}), DeviceSort::recent, {"1", "2"}},
        {"region exactly", view("", {}, QStringLiteral("de")), DeviceSort::name, {"3", "1", "4"}},
        {"region in capitals", view("", {}, QStringLiteral("DE")), DeviceSort::recent, {}},
        {"all three", view("a", DeviceFilter::running, QStringLiteral("de")), DeviceSort::recent, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(idsOf(paneShown(phones, c.view, c.sort)), c.ids);
    }
}

TEST(PaneKeepsPlace, AChangeKeepsThePhonesPlaceUnlessTheSearchFiltersOrSortReadIt) {
    const auto view = [](const char* query, std::optional<DeviceFilter> status, std::optional<QString> region) {
        return DeviceListView(QString::fromUtf8(query), status, std::move(region), std::nullopt, std::nullopt);
    };
    struct Case {
        const char* what;
        void (*change)(RozorOdive&);
        DeviceListView view;
        DeviceSort sort;
        bool keeps;
    };
    const auto status = [](RozorOdive& p) { p.status = DeviceStatus::offline; };
    const auto name = [](RozorOdive& p) { p.name = QStringLiteral("Zulu"); };
    // The name sort ignores case, so this changes the text shown but not the phone's place.
    const auto nameCase = [](RozorOdive& p) { p.name = QStringLiteral("WORK 2"); };
    const auto model = [](RozorOdive& p) { p.model = QStringLiteral("Other"); };
    const auto region = [](RozorOdive& p) { p.region.code = QStringLiteral("us"); };
    const auto days = [](RozorOdive& p) { p.daysLeft = 1; };
    const auto used = [](RozorOdive& p) { p.recentUse += 60; };
    // False means that the changed field is read, not that the phone must move: with "w" typed, a
    // phone with a new model still matches by its name "Work 2", yet the answer is false. Recent
    // use counts even when sorting by name, since tied names stay in the list's recently-used
    // order.
    const Case cases[] = {
        {"status, no filter", status, view("", {}, {}), DeviceSort::recent, true},
        {"status under a status filter", status, view("", DeviceFilter::running, {}), DeviceSort::recent, false},
        {"name, no search, recent", name, view("", {}, {}), DeviceSort::recent, true},
        {"name under a search", name, view("w", {}, {}), DeviceSort::recent, false},
        {"name by name", name, view("", {}, {}), DeviceSort::name, false},
        {"name's case by name", nameCase, view("", {}, {}), DeviceSort::name, true},
        {"model under a search", model, view("w", {}, {}), DeviceSort::recent, false},
        {"model, no search", model, view("", {}, {}), DeviceSort::name, true},
        {"region, no filter", region, view("", {}, {}), DeviceSort::recent, true},
        {"region under a region filter", region, view("", {}, QStringLiteral("de")), DeviceSort::recent, false},
        {"days left by name", days, view("", {}, {}), DeviceSort::name, true},
        {"days left by expiry", days, view("", {}, {}), DeviceSort::expiring, false},
        {"recent use", used, view("", {}, {}), DeviceSort::name, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<RozorOdive> phones;
        for (const char* id : {"1", "2", "3"}) {
            // The numbered names give the name sort one definite order, and the phone changed
            // below is the middle one, so it has room to move either way.
            RozorOdive p = phone(QString::fromLatin1(id), QStringLiteral("Work ") + QString::fromLatin1(id));
            p.status = DeviceStatus::online;
            p.daysLeft = 5;
            phones << p;
        }
        // Changes a copy, so the list still holds the earlier state for both comparisons below.
        RozorOdive changed = phones[1];
        c.change(changed);
        EXPECT_EQ(paneKeepsPlace(phones[1], changed, c.view, c.sort), c.keeps);
        // Where it says so, the rules place every phone as before.
        if (c.keeps) {
            // Just the true answers are checked against the full filter and sort, since a false
            // one may be given for a phone that would not move.
            QList<RozorOdive> after = phones;
            after[1] = changed;
            EXPECT_EQ(idsOf(paneShown(after, c.view, c.sort)), idsOf(paneShown(phones, c.view, c.sort)));
        }
    }
}
