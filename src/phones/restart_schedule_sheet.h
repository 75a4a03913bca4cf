#pragma once

#include "models/restart_schedule.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <set>

class AppSwitch;
class PrimaryButton;
class QVBoxLayout;
class SettingsRow;
class StyledText;

namespace restart {
class DayToggle;
}

// Turns a phone's scheduled restart on or off, with its time and week days, shows its next and
// last run and whether it was saved on another clock, and saves. It edits a copy: the phone's
// schedule changes only through the save. The confirmation toast goes to `opener`, since the
// sheet has closed by then.
class RestartScheduleSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Scheduled restart");
    static inline const QString switchLabel = QStringLiteral("Restart on a schedule");

    RestartScheduleSheet(const QString& deviceId, QWidget* opener, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    QWidget* opener() const { return opener_; }

    // "UTC+5:30", "UTC−5" (a minus sign, not a hyphen).
    static QString zoneLabel(int offsetMinutes);
    // "today at 3:30 AM", "yesterday at …", "tomorrow at …", else the short day name.
    static QString whenLabel(const QDateTime& time, const QDateTime& now);

    // What the sheet shows and would save.
    bool isOn() const { return on_; }
    const RestartSchedule& working() const { return working_; }
    std::set<int> lit() const;
    bool noDays() const { return noDays_; }
    PrimaryButton* saveButton() const { return button_; }
    AppSwitch* onSwitch() const { return switch_; }

    void setOn(bool on);
    void toggleDay(int day);
    void setTime(int hour, int minute);
    void pickTime();

private:
    void save();
    void refresh();
    int localOffset() const;
    QDateTime now() const;

    QString deviceId_;
    QPointer<QWidget> opener_;
    std::optional<RestartSchedule> current_;
    bool on_;
    RestartSchedule working_;
    ScreenAction saving_;   // stays busy after a success: the sheet closes with it
    bool noDays_ = false;

    AppSwitch* switch_;
    QVBoxLayout* timeSlot_;
    SettingsRow* timeRow_ = nullptr;
    QString timeShown_;
    QWidget* daysBlock_;
    std::array<restart::DayToggle*, 7> days_{};
    StyledText* wording_;
    QVBoxLayout* factsSlot_;
    QWidget* facts_ = nullptr;
    PrimaryButton* button_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the phone's restart-schedule sheet; completes when it closes.
QCoro::Task<> showRestartScheduleSheet(QWidget* context, QString deviceId);
