#include "phones_fixture.h"

#include "state/preferences_area.h"
#include "support/phone_json.h"

using test::DevicesStandinTest;
using test::run;

using test::phoneJson;

namespace {

const QString preferencesPath = QStringLiteral("/v1/account/preferences");

QJsonObject groupJson(const QString& id, const QStringList& devices, const char* color = nullptr) {
    QJsonObject o{{"id", id}, {"name", id.toUpper()}, {"devices", QJsonArray::fromStringList(devices)}};
    // Without a colour the key is absent, not null, which is also the form the tests expect of a
    // group stored without one.
    if (color) o.insert("color", color);
    return o;
}

// The account lists p1 … p4; the stored groups may name others.
class GroupsStateTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        for (const char* id : {"p1", "p2", "p3", "p4"}) state.put(phoneJson(id));
    }
    PreferencesArea& area() { return state.preferences(); }

    // Stores `groups` at the stand-in and reads them in.
    void storeGroups(const QJsonArray& groups) {
        // Written through the api and not the area, so ids the account lacks reach the document
        // unfiltered. The load after it brings the area to the same list.
        run(api.updatePreferences(QJsonObject{{"extras", QJsonObject{{"desktop_groups", groups}}}}));
        run(area().loadPreferences());
        firstRequest = standin().requests().size();
    }
    // The stand-in's stored document.
    QJsonObject stored() { return run(api.preferences()); }
    // Gives an undefined value when the key is absent, which the test on deleting the last group
    // tells apart from an empty array.
    QJsonValue storedGroups() { return stored()["extras"].toObject().value("desktop_groups"); }
    // A group that is not stored gives "(no group)", so that it cannot pass for a stored group
    // with an empty member list.
    QStringList storedMembers(const QString& id) {
        for (const QJsonValue& group : storedGroups().toArray())
            if (group["id"].toString() == id) {
                QStringList out;
                for (const QJsonValue& phone : group["devices"].toArray()) out << phone.toString();
                return out;
            }
        return {QStringLiteral("(no group)")};
    }
    QJsonObject storedAt(int i) { return storedGroups().toArray()[i].toObject(); }
    QStringList storedIds() {
        QStringList out;
        for (const QJsonValue& group : storedGroups().toArray()) out << group["id"].toString();
        return out;
    }
    QStringList ids(const QList<RozorOdive>& phones) {
        QStringList out;
        for (const RozorOdive& phone : phones) out << phone.id;
        return out;
    }
};

}  // namespace

TEST_F(GroupsStateTest, AGroupListingAPhoneTheAccountLacksShowsWithoutItAndLeavesTheDocumentAlone) {
    storeGroups({groupJson("a", {"gone", "p2", "p1"})});
    ASSERT_EQ(area().deviceGroups().size(), 1);
    // Only "gone" is left out; the others keep their stored order, p2 before p1, and are not
    // sorted.
    EXPECT_EQ(area().deviceGroups()[0].devices, (QStringList{"p2", "p1"}));
    EXPECT_EQ(area().deviceGroup("a")->devices, (QStringList{"p2", "p1"}));
    EXPECT_FALSE(area().deviceGroup("b"));
    EXPECT_EQ(ids(area().ungroupedDevices()), (QStringList{"p3", "p4"}));
    EXPECT_EQ(storedMembers("a"), (QStringList{"gone", "p2", "p1"}));
}

TEST_F(GroupsStateTest, MovesFollowTheirSourceAndTarget) {
    struct Case {
        const char* what;
        QStringList ids;
        QString target;
        // With a source the phones leave that group only. Without one they leave none, unless the
        // target is "_ungrouped".
        std::optional<QString> source;
        QStringList a, b, c;
    };
    // First case traced: a holds p1, p2, p3, b holds p2 and c holds p1. Moving p1 and p2 from a
    // leaves p3 there; b has p2 already, so just p1 is appended, giving p2, p1; c is not the
    // source and keeps p1. In the last case source and target are the same, so nothing is taken
    // out and p4 is appended.
    const Case cases[] = {
        {"from A to B, which holds one already", {"p1", "p2"}, "b", QString("a"), {"p3"}, {"p2", "p1"}, {"p1"}},
        {"out of every group", {"p1"}, "_ungrouped", std::nullopt, {"p2", "p3"}, {"p2"}, {}},
        {"with no source: only added", {"p1", "p4"}, "b", std::nullopt, {"p1", "p2", "p3"}, {"p2", "p1", "p4"}, {"p1"}},
        {"back onto the group it came from", {"p1", "p4"}, "a", QString("a"), {"p1", "p2", "p3", "p4"}, {"p2"}, {"p1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each case, so that no case starts from the result of the one before.
        storeGroups({groupJson("a", {"p1", "p2", "p3"}), groupJson("b", {"p2"}), groupJson("c", {"p1"})});
        run(area().moveDevicesToGroup(c.ids, c.target, c.source));
        EXPECT_EQ(storedMembers("a"), c.a);
        EXPECT_EQ(storedMembers("b"), c.b);
        EXPECT_EQ(storedMembers("c"), c.c);
    }
}

TEST_F(GroupsStateTest, APhoneInThreeGroupsMovedToTheUngroupedIsInNone) {
    storeGroups({groupJson("a", {"p1", "p2"}), groupJson("b", {"p1"}), groupJson("c", {"p3", "p1"})});
    // The source names b alone, yet the phone leaves a and c too: for "_ungrouped" the source does
    // not narrow the move.
    run(area().moveDevicesToGroup({"p1"}, "_ungrouped", QString("b")));
    EXPECT_EQ(storedMembers("a"), QStringList{"p2"});
    EXPECT_EQ(storedMembers("b"), QStringList{});
    EXPECT_EQ(storedMembers("c"), QStringList{"p3"});
    EXPECT_EQ(ids(area().ungroupedDevices()), (QStringList{"p1", "p4"}));
}

TEST_F(GroupsStateTest, AMoveToAGroupNotStoredChangesNothingAndSendsNothing) {
    storeGroups({groupJson("a", {"p1"}, "blue"), groupJson("b", {"p2"})});
    // Taken after the setup, so the comparison below shows that the move itself sent nothing.
    const int writes = requestsTo("PATCH", preferencesPath).size();
    // Taken out of A for a group that is gone, the phone would end up nowhere.
    run(area().moveDevicesToGroup({"p1"}, "nope", QString("a")));
    EXPECT_EQ(requestsTo("PATCH", preferencesPath).size(), writes);
    EXPECT_EQ(storedIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(storedMembers("a"), QStringList{"p1"});
    EXPECT_EQ(area().deviceGroup("a")->devices, QStringList{"p1"});
}

TEST_F(GroupsStateTest, SettingMembersAddsOnceOrRemovesAndIgnoresUnknownGroups) {
    storeGroups({groupJson("a", {"gone", "p1"}), groupJson("b", {"p2"})});
    // The last argument chooses between adding (true) and removing (false). Neither phone is a
    // member, so removing them leaves the list as it was.
    run(area().setGroupMembers("a", {"p3", "p4"}, false));
    EXPECT_EQ(storedMembers("a"), (QStringList{"gone", "p1"}));
    // p1 is there already and is not added twice; p3 goes to the end. "gone" survives, because the
    // edit works on the stored members and not on the listed ones.
    run(area().setGroupMembers("a", {"p1", "p3"}, true));
    EXPECT_EQ(storedMembers("a"), (QStringList{"gone", "p1", "p3"}));
    // A phone the account lacks can still be removed by its id.
    run(area().setGroupMembers("a", {"p1", "gone"}, false));
    EXPECT_EQ(storedMembers("a"), (QStringList{"p3"}));
    const int writes = requestsTo("PATCH", preferencesPath).size();
    run(area().setGroupMembers("nope", {"p1"}, true));
    EXPECT_EQ(requestsTo("PATCH", preferencesPath).size(), writes);
    EXPECT_EQ(storedIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(storedMembers("b"), QStringList{"p2"});
}

TEST_F(GroupsStateTest, SavingReplacesInPlaceOrAddsAtTheFrontOrTheEnd) {
    storeGroups({groupJson("a", {"p1"}), groupJson("b", {})});
    // The flag puts a new group at the front; without it, as for n2 below, the group goes to the
    // end. For a, whose id is stored already, the flag has no effect: it is replaced where it
    // stands, giving n1, a, b, n2.
    run(area().saveDeviceGroup(DeviceGroup{"n1", "New", {"p2"}, std::nullopt}, true));
    run(area().saveDeviceGroup(DeviceGroup{"n2", "Later", {}, std::nullopt}));
    run(area().saveDeviceGroup(DeviceGroup{"a", "Renamed", {"p3"}, QString("red")}, true));
    EXPECT_EQ(storedIds(), (QStringList{"n1", "a", "b", "n2"}));
    const QJsonObject renamed = storedGroups().toArray()[1].toObject();
    EXPECT_EQ(renamed["name"].toString(), "Renamed");
    EXPECT_EQ(renamed["color"].toString(), "red");
    EXPECT_EQ(storedMembers("a"), QStringList{"p3"});
    EXPECT_FALSE(storedGroups().toArray()[0].toObject().contains("color"));
}

TEST_F(GroupsStateTest, DeletingTheLastGroupRemovesTheKey) {
    storeGroups({groupJson("a", {"p1"}), groupJson("b", {})});
    run(area().deleteDeviceGroup("a"));
    EXPECT_EQ(storedIds(), QStringList{"b"});
    run(area().deleteDeviceGroup("b"));
    // Gone from the service's document, and on the next line from the area's own copy: no empty
    // array is left behind in either.
    EXPECT_TRUE(storedGroups().isUndefined());
    EXPECT_FALSE(area().preferences().extras.contains("desktop_groups"));
}

TEST_F(GroupsStateTest, AColourStoresTheGroupAsListedAndNoColourRemovesTheKey) {
    storeGroups({groupJson("a", {"gone", "p1"}, "blue"), groupJson("b", {"gone"})});
    run(area().setDeviceGroupColor("a", QString("teal")));
    EXPECT_EQ(storedGroups().toArray()[0].toObject()["color"].toString(), "teal");
    // A colour change writes back the members as the area lists them, so "gone" drops out of a.
    // Group b was not edited and keeps its unknown phone.
    EXPECT_EQ(storedMembers("a"), QStringList{"p1"});
    EXPECT_EQ(storedMembers("b"), QStringList{"gone"});
    run(area().setDeviceGroupColor("a", std::nullopt));
    EXPECT_FALSE(storedGroups().toArray()[0].toObject().contains("color"));

    run(area().setDeviceGroupColor("nope", QString("red")));
    // The unknown id adds no write to those for teal and for no colour.
    EXPECT_EQ(requestsTo("PATCH", preferencesPath).size(), 2);
}

TEST_F(GroupsStateTest, ARefusedWriteRestoresTheGroupsAndAMissingRouteKeepsThemLocally) {
    storeGroups({groupJson("a", {"p1"})});
    standin().script("PATCH", preferencesPath, {error(500, "internal")});
    // The refusal reaches the caller, and the area is back at the members it had before the move.
    EXPECT_EQ(refusal(area().moveDevicesToGroup({"p2"}, "a")).status(), 500);
    EXPECT_EQ(area().deviceGroup("a")->devices, QStringList{"p1"});

    standin().script("PATCH", preferencesPath, {error(404, "unknown")});
    // A 404 is taken to mean that the service has no such route: the call ends without an
    // exception and the change stays in the area.
    run(area().moveDevicesToGroup({"p2"}, "a"));
    EXPECT_EQ(area().deviceGroup("a")->devices, (QStringList{"p1", "p2"}));
}

TEST_F(GroupsStateTest, TwoQuickWritesBothSurvive) {
    storeGroups({groupJson("a", {"p1"})});
    auto move = area().moveDevicesToGroup({"p2"}, "a");
    // Called before the first write has been run to its end. If this write were built on the
    // groups as they stood before the move, p2 would be lost from the stored list.
    auto colour = area().setDeviceGroupColor("a", QString("pink"));
    run(std::move(move));
    run(std::move(colour));
    EXPECT_EQ(storedMembers("a"), (QStringList{"p1", "p2"}));
    EXPECT_EQ(storedGroups().toArray()[0].toObject()["color"].toString(), "pink");
}
