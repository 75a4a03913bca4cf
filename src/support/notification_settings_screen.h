#pragma once

#include "models/notification_settings.h"
#include "state/screen_action.h"
#include "support/settings_page_parts.h"
#include "util/lifetime.h"
#include "widgets/app_switch.h"

#include <QTime>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

class QLabel;
class SettingsNote;
class SettingsRow;
class Spinner;
class StyledText;

// A switch that says so when it cannot be changed: without a change action it is disabled and
// drawn at 45 % opacity, still showing its value.
class CategorySwitch final : public AppSwitch {
    Q_OBJECT
public:
    static constexpr qreal inactiveOpacity = 0.45;

    CategorySwitch(const QString& semanticLabel, QWidget* parent = nullptr);

    // None makes it unchangeable.
    void setAction(ChangeAction action);
    bool changeable() const { return changeable_; }
    qreal shownOpacity() const { return changeable_ ? 1.0 : inactiveOpacity; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    bool changeable_ = true;
};

// A row of the channel table: its label with an optional tip, then a push and an e-mail column
// of 56 pixels, either of which may be empty.
class ChannelRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 56;

    ChannelRow(const QString& label, const QString& info, QWidget* push, QWidget* email, QWidget* parent = nullptr);
};

// A stored quiet-hours time read leniently: the hour as a whole number or 22, the minute as a
// whole number or 0, each then held to its range.
QTime parseQuietTime(const QString& text);
// The form kept in the document: "07:30".
QString quietTimeText(const QTime& time);

// "Notifications": which notifications are sent by push and e-mail, the quiet hours, and the
// renewal reminders hidden on Home. Changes go through the state, one whole document each.
class NotificationSettingsScreen final : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit NotificationSettingsScreen(QWidget* parent = nullptr);

    bool loading() const { return loading_; }

protected:

private:
    using Change = std::function<void(NotificationSettings&)>;

    void refresh();
    void send(Change change);
    void load();
    void pickTime(bool start);
    QWidget* buildSettings();

    bool loading_ = true;
    SettingsNote* note_;
    Spinner* spinner_;
    QWidget* settings_;
    CategorySwitch* push_ = nullptr;
    CategorySwitch* email_ = nullptr;
    std::array<CategorySwitch*, NotificationCategory::all.size()> pushFor_{};
    std::array<CategorySwitch*, NotificationCategory::all.size()> emailFor_{};
    CategorySwitch* quiet_ = nullptr;
    SettingsRow* from_ = nullptr;
    SettingsRow* until_ = nullptr;
    QWidget* urgentRow_ = nullptr;
    CategorySwitch* urgent_ = nullptr;
    QWidget* homeSection_;
    SettingsRow* hiddenRow_;
    ScreenAction save_{QStringLiteral("notification settings page")};
    Lifetime life_;   // last: it ends before what the settings' arrival touches
};
