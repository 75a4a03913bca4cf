#pragma once

#include "phone_actions_fixture.h"

#include "phones/device_settings.h"
#include "support/accessible.h"
#include "util/clock_format.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_switch.h"
#include "widgets/inline_edit_row.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/modal_fixtures.h"
#include "widgets/styled_text.h"

#include <QJsonArray>
#include <QLineEdit>

namespace test {

// The demo account's shell with a phone's settings open in a side panel, the clock in its
// 12-hour form, and what reached the stand-in.
class SettingsTest : public PhoneActionsTest {
protected:
    void SetUp() override {
        PhoneActionsTest::SetUp();
        ClockFormat::setTwelveHour(true);
    }
    void TearDown() override {
        ClockFormat::setTwelveHour(std::nullopt);
        PhoneActionsTest::TearDown();
    }

    DeviceSettingsScreen* openSettings(const QString& id) {
        detach(showDeviceSettings(pane(), id), "test");
        EXPECT_TRUE(waitUntil([&] {
            return settings() && settings()->deviceId() == id && settings()->content() && settings()->content()->isVisible();
        }));
        // The profiles load once the page is up.
        EXPECT_TRUE(waitUntil([&] { return state.phones().deviceProfilesLoaded(); }));
        drainEvents();
        return settings();
    }
    // The last one opened that is still shown.
    DeviceSettingsScreen* settings() const {
        DeviceSettingsScreen* last = nullptr;
        for (auto* found : window->findChildren<DeviceSettingsScreen*>())
            if (found->isVisible()) last = found;
        return last;
    }
    QWidget* inSettings(const QString& name) const { return settings() ? findNamed(*settings(), name) : nullptr; }

    // The labels of the visible settings rows under `root`, in order.
    static QStringList rowLabels(const QWidget& root) {
        QStringList labels;
        for (auto* row : root.findChildren<SettingsRow*>())
            if (row->isVisible() && !row->findChildren<StyledText*>().isEmpty())
                labels << row->findChildren<StyledText*>().first()->text();
        return labels;
    }
    // Whether a visible text under `root` reads `text`.
    static bool shows(const QWidget& root, const QString& text) {
        for (auto* line : root.findChildren<StyledText*>())
            if (line->isVisible() && line->text() == text) return true;
        return false;
    }
    // The settings row of that label under `root`, and a tap on it.
    static SettingsRow* rowNamed(const QWidget& root, const QString& label) {
        for (auto* row : root.findChildren<SettingsRow*>())
            if (row->isVisible() && row->findChildren<StyledText*>().value(0) &&
                row->findChildren<StyledText*>().first()->text() == label)
                return row;
        return nullptr;
    }
    void tap(SettingsRow* row) {
        ASSERT_TRUE(row);
        drainEvents();
        click(row->press() ? static_cast<QWidget*>(row->press()) : row);
    }
    // The visible switch of that label in the settings.
    AppSwitch* switchNamed(const QString& label) const {
        for (auto* found : settings()->findChildren<AppSwitch*>())
            if (found->isVisible() && found->semanticLabel() == label) return found;
        return nullptr;
    }
    InlineEditRow* editRow(const QString& label) const {
        for (auto* row : settings()->findChildren<InlineEditRow*>())
            if (row->isVisible() && row->accessibleName() == label) return row;
        return nullptr;
    }
    // Edits the row in place and submits `text` with Enter.
    void editAndEnter(InlineEditRow* row, const QString& text) {
        ASSERT_TRUE(row);
        click(row->actionButton());
        ASSERT_TRUE(waitUntil([&] { return row->field()->hasFocus(); }));
        row->field()->selectAll();
        row->field()->insert(text);
        key(Qt::Key_Return);
    }

    // The JSON bodies of the stand-in requests with that method and path, in order.
    QList<QJsonObject> bodies(const QString& method, const QString& path) {
        QList<QJsonObject> found;
        for (const QJsonObject& request : standin().sent(method, path)) found << request["body"].toObject();
        return found;

    }
    static QString path(const QString& id, const char* tail = "") { return QStringLiteral("/v1/devices/") + id + QLatin1String(tail); }
};

}  // namespace test
