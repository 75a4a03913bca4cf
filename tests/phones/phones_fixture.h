#pragma once

#include "phones/devices_pane_parts.h"
#include "phones/devices_screen.h"
#include "shell/shell_fixture.h"
#include "shell/shell_tab.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace test {

// The signed-in shell showing Devices, local settings in a fresh folder, a fresh process's sort.
class PhonesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Local settings go to the test's own folder (TempAppData), as the program's go to its.
        static const bool storeInstalled = [] {
            LocalStore::use(std::make_unique<FileKeyValueStore>());
            return true;
        }();
        Q_UNUSED(storeInstalled);
        DevicesScreen::resetStoredSortForTests();
    }
    void TearDown() override {
        ShellTest::TearDown();
        DevicesScreen::resetStoredSortForTests();
    }

    DevicesScreen* pane() const { return qobject_cast<DevicesScreen*>(shell->sectionPage(ShellTab::devices)); }

    QStringList visibleIds() const {
        QStringList ids;
        for (const RozorOdive& phone : pane()->visible(state)) ids << phone.id;
        return ids;
    }

    // The same in id order, where the order is not what a test is about.
    QStringList sortedVisibleIds() const {
        QStringList ids = visibleIds();
        ids.sort();
        return ids;
    }

    // The phone list reads (GET /v1/devices) that reached the stand-in so far.
    int listReads() {
        return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/devices"));

    }

    // Puts a seed phone into a state at the stand-in and reads the list again.
    void phoneState(const QString& id, QJsonObject fields) {
        fields.insert(QStringLiteral("id"), id);
        standin().control(QStringLiteral("phone_state"), fields);
        // A read already under way may have left before the change: ours must start after it.
        ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
        run(state.phones().refreshDevices());
    }
};

}  // namespace test
