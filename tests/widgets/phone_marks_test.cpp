// What the phone tiles and the sidebar's rows show beside a phone's name: the time left, the
// status mark, the one note after the name, and the sidebar's search rule.

#include "widgets/phone_status_mark.h"
#include "widgets/phone_time_left.h"
#include "widgets/sidebar_phone_list.h"

#include "models/rozor_odive.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The days left and the paid-until time are stored as given and not reconciled, so a caller must
// pass a pair that agrees unless the mismatch is the point of the case. Fields not set here keep
// their defaults.
RozorOdive phoneWith(DeviceStatus status, int daysLeft, const QDateTime& paidUntil) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-1");
    phone.name = QStringLiteral("Work 2");
    phone.status = status;
    phone.daysLeft = daysLeft;
    phone.paidUntil = paidUntil;
    return phone;
}

}  // namespace

// One reading of the clock is used both to place the paid-until time and as the moment to count
// from, so a label depends only on the gap between them.
TEST(PhoneTimeLeft, FollowsTheDaysThenTheHoursThenTheMinutesLeft) {
    TestClock clock;
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        DeviceStatus status;
        int daysLeft;
        // Offset from now to the paid-until time; a negative one puts it in the past.
        std::chrono::seconds ahead;
        // An empty value means that no time left is given at all, which is different from an empty
        // text.
        std::optional<const char*> label;
    };
    // Under a minute shows as 1m, never 0m; above that, parts of a unit are dropped, so 59 min 30
    // s is 59m and 23 h 54 min is 23h. Expired wins even with 5 days left, while a provisioning
    // phone gets no label despite its 30 days. An online phone just past its paid-until time gets
    // none either, since only the status makes it Expired.
    const Case cases[] = {
        {"30 s", DeviceStatus::online, 0, 30s, "1m"},
        {"20 s", DeviceStatus::online, 0, 20s, "1m"},
        {"59 min", DeviceStatus::online, 0, 59min, "59m"},
        {"59 min 30 s", DeviceStatus::online, 0, 59min + 30s, "59m"},
        {"60 min", DeviceStatus::online, 0, 60min, "1h"},
        {"3 h 10 min", DeviceStatus::offline, 0, 3h + 10min, "3h"},
        {"23.9 h", DeviceStatus::online, 0, std::chrono::seconds(23 * 3600 + 54 * 60), "23h"},
        {"3 whole days", DeviceStatus::online, 3, 3 * 24h + 2h, "3d"},
        {"12 days", DeviceStatus::suspended, 12, 12 * 24h, "12d"},
        {"expired, days left", DeviceStatus::expired, 5, 5 * 24h, "Expired"},
        {"expired", DeviceStatus::expired, 0, -1h, "Expired"},
        {"paid-until past", DeviceStatus::online, 0, -1s, std::nullopt},
        {"provisioning", DeviceStatus::provisioning, 30, 30 * 24h, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = PhoneTimeLeft::of(phoneWith(c.status, c.daysLeft, now.addSecs(c.ahead.count())), now);
        // Must be an ASSERT: the next line reads through the optional, which would be undefined if
        // a label was expected and none came.
        ASSERT_EQ(left.has_value(), c.label.has_value());
        if (c.label) EXPECT_EQ(left->text, QString::fromUtf8(*c.label));
    }
    // A phone whose paid-until time is not known has nothing to count down to.
    EXPECT_EQ(PhoneTimeLeft::of(phoneWith(DeviceStatus::online, 0, QDateTime()), now), std::nullopt);
}

// The days left choose between amber and quiet: 2 days is amber and 20 is not, so the switch lies
// between them. The spoken form adds "left" to a running time but not to Expired.
TEST(PhoneTimeLeft, IsRedWhenExpiredAmberWhenEndingSoonAndQuietOtherwise) {
    TestClock clock;
    const QDateTime now = clock.now();
    const auto expired = PhoneTimeLeft::of(phoneWith(DeviceStatus::expired, 0, now.addDays(-1)), now);
    const auto soon = PhoneTimeLeft::of(phoneWith(DeviceStatus::online, 2, now.addDays(2)), now);
    const auto later = PhoneTimeLeft::of(phoneWith(DeviceStatus::online, 20, now.addDays(20)), now);
    ASSERT_TRUE(expired && soon && later);
    EXPECT_EQ(expired->color(), AppColors::error());
    EXPECT_EQ(expired->spoken(), QStringLiteral("Expired"));
    EXPECT_EQ(soon->color(), AppColors::warning());
    EXPECT_EQ(soon->spoken(), QStringLiteral("2d left"));
    EXPECT_EQ(later->color(), AppColors::textSecondary());
}

TEST(PhoneStatusMark, DotsRingsAndSpinnersByState) {
    struct Case {
        DeviceStatus status;
        PhoneStatusMark::Kind kind;
        QColor color;
    };
    // Online, offline and provisioning take theme colours; the other states take the status's own
    // colour. An enumerator has to be wrapped in a DeviceStatus before color() can be called on
    // it, and fromRgba keeps the alpha that the plain QColor(QRgb) constructor would drop.
    const Case cases[] = {
        {DeviceStatus::online, PhoneStatusMark::Kind::dot, AppColors::online()},
        {DeviceStatus::offline, PhoneStatusMark::Kind::dot, AppColors::error()},
        {DeviceStatus::suspended, PhoneStatusMark::Kind::dot, QColor::fromRgba(DeviceStatus(DeviceStatus::suspended).color())},
        {DeviceStatus::maintenance, PhoneStatusMark::Kind::dot, QColor::fromRgba(DeviceStatus(DeviceStatus::maintenance).color())},
        {DeviceStatus::starting, PhoneStatusMark::Kind::spinner, QColor::fromRgba(DeviceStatus(DeviceStatus::starting).color())},
        {DeviceStatus::reconnecting, PhoneStatusMark::Kind::spinner, QColor::fromRgba(DeviceStatus(DeviceStatus::reconnecting).color())},
        {DeviceStatus::provisioning, PhoneStatusMark::Kind::progress, AppColors::accent()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.label().toStdString());
        const PhoneStatusMark mark = PhoneStatusMark::of(phoneWith(c.status, 3, QDateTime()));
        EXPECT_EQ(mark.kind, c.kind);
        EXPECT_EQ(mark.color, c.color);
        // A progress ring stands still while it has a value to show, so among these cases only the
        // spinners turn.
        EXPECT_EQ(mark.turns(), c.kind == PhoneStatusMark::Kind::spinner);
    }
    RozorOdive building = phoneWith(DeviceStatus::provisioning, 0, QDateTime());
    // Progress beyond the full ring is capped, so 1.7 gives a fraction of exactly 1.0.
    building.setUpProgress = 1.7;
    EXPECT_EQ(PhoneStatusMark::of(building).fraction, 1.0);
    building.setUpProgress = 0.37;
    EXPECT_DOUBLE_EQ(PhoneStatusMark::of(building).fraction, 0.37);
    // Once the service says it is finishing, the ring turns without a value.
    building.settingUp = true;
    // The progress is still 0.37 here, so this also shows that the finishing flag wins over a
    // known value.
    EXPECT_TRUE(PhoneStatusMark::of(building).endless);
    EXPECT_TRUE(PhoneStatusMark::of(building).turns());
}

TEST(SidebarRowNote, OpeningComesBeforeTheSetUpWordsWhichComeBeforeTheTimeLeft) {
    TestClock clock;
    // This phone is being set up and can also be opening, so changing only the second argument
    // below shows which note wins.
    RozorOdive building = phoneWith(DeviceStatus::provisioning, 30, clock.now().addDays(30));
    building.setUpProgress = 0.37;
    const auto opening = sidebarRowNote(building, true);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->text, QStringLiteral("Opening…"));
    EXPECT_EQ(opening->color, AppColors::accent());
    const auto settingUp = sidebarRowNote(building, false);
    ASSERT_TRUE(settingUp);
    EXPECT_EQ(settingUp->text, QStringLiteral("Setting up · 37%"));
    // Zero progress drops the number and ends in an ellipsis instead of reading 0%.
    building.setUpProgress = 0;
    EXPECT_EQ(sidebarRowNote(building, false)->text, QStringLiteral("Setting up…"));

    const auto expired = sidebarRowNote(phoneWith(DeviceStatus::expired, 0, clock.now().addDays(-2)), false);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->text, QStringLiteral("Expired"));
    EXPECT_EQ(expired->color, AppColors::error());
    // Online but a minute past its paid-until time: there is no time left to tell, so the row has
    // no note.
    EXPECT_EQ(sidebarRowNote(phoneWith(DeviceStatus::online, 0, clock.now().addSecs(-60)), false), std::nullopt);
}

TEST(SidebarPhoneModel, SearchesNamesCodesAndPlansTrimmedAndInAnyCase) {
    const auto phone = [](const char* id, const char* name, const char* code, const char* plan) {
        RozorOdive p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.deviceCode = QString::fromLatin1(code);
        p.plan.name = QString::fromLatin1(plan);
        return p;
    };
    const QList<RozorOdive> phones = {
        phone("a", "Work 2", "US-1001", "Cloud"),
        phone("b", "Shop", "EU-2002", "Pro"),
        phone("c", "Gaming rig", "SG", "Gaming"),   // a bare region for a code
    };
    SidebarPhoneModel model;
    model.setPhones(phones);
    struct Case {
        const char* search;
        QStringList shown;
    };
    // The text may match anywhere in a field, even across a space, as "rk 2" does in "Work 2".
    // "pro" finds b by its plan and "eu-20" by its code. "g" matches c in name, code and plan, yet
    // c is listed once. A search of blanks alone trims to nothing and shows all the phones.
    const Case cases[] = {
        {"", {"a", "b", "c"}},
        {"work", {"a"}},
        {" WORK ", {"a"}},
        {"rk 2", {"a"}},
        {"pro", {"b"}},
        {"eu-20", {"b"}},
        {"sg", {"c"}},
        {"g", {"c"}},
        {"   ", {"a", "b", "c"}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // The same model serves all the cases, so each search must replace the one before it,
        // widening the rows again as well as narrowing them.
        model.setSearch(QString::fromLatin1(c.search));
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) shown << model.idAt(row);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(SidebarPhoneModel, AChangedPhoneUpdatesItsRowOnlyAndAGonePhoneRemovesItsRowOnly) {
    QList<RozorOdive> phones;
    // Phone i sits at row i until one is removed, so the row numbers expected below can be read
    // off the ids.
    for (int i = 0; i < 50; ++i) {
        RozorOdive p;
        p.id = QStringLiteral("ph-%1").arg(i);
        p.name = QStringLiteral("Phone %1").arg(i);
        p.status = DeviceStatus::online;
        phones << p;
    }
    SidebarPhoneModel model;
    model.setPhones(phones);
    QList<int> changedRows;
    int resets = 0;
    // Connected after the first setPhones so that filling the model is not counted. The signal
    // gives an inclusive range, which is spread into single rows here.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) changedRows << row;
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QList<std::pair<int, int>> removed;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
        removed << std::pair{first, last};
    });

    phones[17].status = DeviceStatus::stopping;
    // A thumbnail is not part of what a row shows, so row 3 must stay silent although its phone
    // differs; only row 17 is announced.
    phones[3].thumbnail = QByteArray("not shown in a row");
    model.setPhones(phones);
    EXPECT_EQ(changedRows, QList<int>{17});
    EXPECT_EQ(resets, 0);

    // The marks move with the phone they name.
    changedRows.clear();
    model.setMarks(QStringLiteral("ph-4"), {QStringLiteral("ph-9")}, {});
    // The order in which the two rows are announced does not matter, but a row announced twice
    // would still fail the comparison.
    std::sort(changedRows.begin(), changedRows.end());
    EXPECT_EQ(changedRows, (QList<int>{4, 9}));
    EXPECT_TRUE(model.isSelected(4));
    EXPECT_EQ(model.spokenAt(9), QStringLiteral("Phone 9, Online, open in a window"));
    EXPECT_EQ(model.spokenAt(17), QStringLiteral("Phone 17, Stopping"));

    // ph-5 leaves row 5, so ph-4 keeps its row, ph-6 moves up from 6 to 5, and looking up the gone
    // id gives -1.
    phones.removeAt(5);
    model.setPhones(phones);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(removed, (QList<std::pair<int, int>>{{5, 5}}));
    EXPECT_EQ(model.rowOf(QStringLiteral("ph-4")), 4);
    EXPECT_EQ(model.rowOf(QStringLiteral("ph-6")), 5);
    EXPECT_EQ(model.rowOf(QStringLiteral("ph-5")), -1);

    // A rename that the search no longer finds leaves the results.
    model.setSearch(QStringLiteral("phone 1"));
    const int found = model.rowCount();
    phones[10].name = QStringLiteral("Spare");   // was "Phone 11"
    model.setPhones(phones);
    EXPECT_EQ(model.rowCount(), found - 1);
}

namespace {

// The id is made from the name, so a name found in both lists of a case is the same phone, kept or
// moved, and a new name is a new phone. Names within a list must therefore differ.
QList<RozorOdive> namedPhones(const QStringList& names) {
    QList<RozorOdive> phones;
    for (const QString& name : names) {
        RozorOdive phone;
        phone.id = QStringLiteral("id-") + name;
        phone.name = name;
        phone.status = DeviceStatus::online;
        phones << phone;
    }
    return phones;
}

QStringList shownNames(const SidebarPhoneModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names << model.phoneAt(row).name;
    return names;
}

}  // namespace

// Every change of the rows reaches a view as removed, moved and inserted rows, and the rows
// the model answers for match what it told at every step.
TEST(SidebarPhoneModel, PhonesComingGoingAndMovingArriveAsRowChanges) {
    struct Case {
        const char* trace;
        QStringList before;
        QStringList after;
        QString search;
    };
    const Case cases[] = {
        {"one added at the end", {"a", "b", "c"}, {"a", "b", "c", "d"}, {}},
        {"one before the rest", {"a", "b", "c"}, {"z", "a", "b", "c"}, {}},
        {"the first gone", {"a", "b", "c"}, {"b", "c"}, {}},
        {"all gone", {"a", "b", "c"}, {}, {}},
        {"some gone, some new", {"a", "b", "c", "d", "e"}, {"x", "b", "d", "y", "e"}, {}},
        {"moved", {"a", "b", "c", "d"}, {"d", "b", "a", "c"}, {}},
        {"moved, gone and new", {"a", "b", "c", "d"}, {"n", "c", "a", "m"}, {}},
        {"the only match gone", {"work 2", "shop"}, {"shop"}, QStringLiteral("work")},
        {"a match added", {"work 2", "shop"}, {"shop", "work 3", "work 2"}, QStringLiteral("work")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        SidebarPhoneModel model;
        // Set before the phones and before any signal is connected, so the second setPhones is the
        // only change the mirror sees.
        model.setSearch(c.search);
        model.setPhones(namedPhones(c.before));
        // What a view would hold, kept by the signals alone.
        QStringList mirror = shownNames(model);
        // The mirror has no way to follow a reset, so one must never happen.
        int resets = 0;
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });
        // This signal comes before the rows go, so the model must not have taken over the new list
        // yet.
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
            // The rows still answer for what they were.
            for (int row = first; row <= last; ++row) EXPECT_EQ(model.phoneAt(row).name, mirror[row]);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            // Both ends are inclusive, so removing rows 5 to 5 is a count of one.
            mirror.remove(first, last - first + 1);
            EXPECT_EQ(shownNames(model), mirror);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            // Going upwards puts each name straight at its final row; the model must already hold
            // the new rows when this signal arrives.
            for (int row = first; row <= last; ++row) mirror.insert(row, model.phoneAt(row).name);
            EXPECT_EQ(shownNames(model), mirror);
        });
        // Moves are expected as a layout change, which may reorder rows but not add or drop any,
        // hence the comparison as sets. The mirror does not listen to rowsMoved, so a model that
        // switched to it would need a handler here.
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] {
            const QStringList now = shownNames(model);
            EXPECT_EQ(QSet<QString>(mirror.begin(), mirror.end()), QSet<QString>(now.begin(), now.end()));
            mirror = now;
        });
        model.setPhones(namedPhones(c.after));
        QStringList wanted;
        // Plain case-sensitive matching is enough because the names and searches in these cases
        // are lower case and already trimmed.
        for (const QString& name : c.after)
            if (name.contains(c.search)) wanted << name;
        EXPECT_EQ(shownNames(model), wanted);
        EXPECT_EQ(mirror, wanted);
        EXPECT_EQ(resets, 0);
        // The lookup by id must agree with the row order after the moves, not just the names.
        for (int row = 0; row < model.rowCount(); ++row) EXPECT_EQ(model.rowOf(model.idAt(row)), row);
    }
}
