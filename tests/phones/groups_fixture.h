#pragma once

#include "phones_fixture.h"

#include "models/device_group.h"
#include "state/preferences_area.h"
#include "widgets/group_naming.h"

#include <QJsonArray>

namespace test {

// The demo account's phones.
inline const QString work = QStringLiteral("ph-1001");     // "Work phone"
inline const QString shop = QStringLiteral("ph-1002");     // "Shop"
inline const QString gaming = QStringLiteral("ph-1003");   // "Gaming rig"
inline const QStringList allThree{work, shop, gaming};

// The signed-in shell over the demo account (ph-1001 "Work phone", ph-1002 "Shop", ph-1003
// "Gaming rig"), with no group naming left over from another test.
class GroupsTest : public PhonesTest {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        GroupNaming::resetForTests();
    }
    void TearDown() override {
        PhonesTest::TearDown();
        GroupNaming::resetForTests();
    }

    // Stores `groups` as the account's groups, at the stand-in and in the state.
    void storeGroups(const QList<DeviceGroup>& groups) {
        const PreferencesArea::PreferencesChange change = [groups](Preferences& p) { p.setDeviceGroups(groups); };
        run(state.preferences().updatePreferences(change));
    }
    // The groups in the stand-in's stored document.
    QJsonArray storedGroups() {
        const QJsonObject document = run(api.preferences());
        return document["extras"].toObject()["desktop_groups"].toArray();
    }
    QJsonObject storedGroup(const QString& id) {
        for (const QJsonValue& group : storedGroups())
            if (group["id"].toString() == id) return group.toObject();
        return {};
    }
    static QStringList membersOf(const QJsonObject& group) {
        QStringList out;
        for (const QJsonValue& id : group["devices"].toArray()) out << id.toString();
        return out;
    }
    // The preference writes that reached the stand-in so far.
    int preferenceWrites() {
        return standin().sentCount(QStringLiteral("PATCH"), QStringLiteral("/v1/account/preferences"));

    }
};

}  // namespace test
