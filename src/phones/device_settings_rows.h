#pragma once

#include "models/device_proxy.h"
#include "models/restart_schedule.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppSwitch;
class KeyedSlot;
class SettingsRow;

// "Scheduled restart": the schedule's summary, the pencil and a tap that open the schedule
// sheet while there is one, and a switch that turns it off, or on again as it last was in this
// run of the program (else daily at 03:30). One change at a time: the switch rests while saving.
class RestartSwitchRow : public QWidget {
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Scheduled restart");
    static inline const QString editLabel = QStringLiteral("Change the restart time");

    explicit RestartSwitchRow(QString deviceId, QWidget* parent = nullptr);

    bool isSaving() const { return saving_.busy(); }
    AppSwitch* onSwitch() const { return switch_; }
    void set(bool on);

protected:

private:
    void rebuild();

    const QString deviceId_;
    KeyedSlot* slot_;
    SettingsRow* row_ = nullptr;
    AppSwitch* switch_ = nullptr;
    ScreenAction saving_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// "Proxy": what the phone goes through, read after the row's first frame and again when the
// proxy page it opens closes. Nothing is shown until it was read.
class ProxyRow : public QWidget {
    Q_OBJECT
public:
    explicit ProxyRow(QString deviceId, QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_; }
    QString valueText() const;

private:
    void load();
    void open();
    void rebuild();

    const QString deviceId_;
    bool loaded_ = false;
    std::optional<DeviceProxy> proxy_;
    quint64 reads_ = 0;
    SettingsRow* row_;
    ScreenAction loading_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
