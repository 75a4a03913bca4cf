#pragma once

#include "models/notification_category.h"

#include <QList>
#include <QWidget>

#include <array>

class AppState;
class AppSwitch;
class SettingRow;
class SettingsBlock;

// The notification settings in short, as the settings dialog shows them: the channels and
// quiet hours, then which categories go out by push and by e-mail. Quiet-hour times are shown
// as the settings hold them. Every switch sends its one change at once; a refusal is dropped
// (the state puts the old value back).
class NotificationsSettingsSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 62;

    explicit NotificationsSettingsSection(AppState& state, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* categoryRow(NotificationCategory category);

    AppState& state_;
    SettingsBlock* channels_;
    AppSwitch* push_;
    AppSwitch* email_;
    AppSwitch* quiet_;
    SettingRow* quietRow_;
    AppSwitch* urgent_;
    SettingRow* urgentRow_;
    std::array<AppSwitch*, NotificationCategory::all.size()> pushFor_{};
    std::array<AppSwitch*, NotificationCategory::all.size()> emailFor_{};
};
