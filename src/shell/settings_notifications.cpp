/*
 * Shows the notification settings as switches and sends each flip to the state as a small change
 * to one field. The switches are never set from a request's outcome: refresh() copies the state's
 * values into them whenever the session or the preferences change. Building the section therefore
 * uses placeholder values, and the first refresh() replaces them. A load of the settings is
 * started once, after the section has first been shown, and its result arrives by the same path.
 */
#include "shell/settings_notifications.h"

#include "api/api_exception.h"
#include "models/notification_settings.h"
#include "shell/settings_sections.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_switch.h"
#include "widgets/row_names_switch.h"
#include "widgets/setting_row.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString notificationsArea = QStringLiteral("settings[notifications]");

using Change = std::function<void(NotificationSettings&)>;

// One change sent as it is; the state restores the old value on a refusal, which is all the
// user needs to see here.
QCoro::Task<> send(AppState* state, Change change) {
    // The change is taken by value, so it lives in the coroutine's frame across the wait; a
    // reference to the caller's temporary would dangle. Only ApiException is absorbed here, any
    // other exception leaves through the task.
    try {
        co_await state->preferences().updateNotificationSettings(change);
    } catch (const ApiException&) {
    }
}

// A column of the given width with `child` centred in it.
QWidget* centred(QWidget* child, int width) {
    // The fixed width is what lines the PUSH and EMAIL captions up with the switches below, since
    // both are wrapped by this function.
    auto* column = new QWidget;
    column->setFixedWidth(width);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return column;
}

}  // namespace

NotificationsSettingsSection::NotificationsSettingsSection(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    // The callbacks hold the state and not this widget, so a change still on its way does not
    // depend on the section staying open. The state has to outlive it.
    AppState* holder = &state;
    const auto sendChange = [holder](Change change) { detach(send(holder, std::move(change)), notificationsArea); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    channels_ = new SettingsBlock(QStringLiteral("Notifications"),
                                  QStringLiteral("Push and email are independent. The list in the app always shows everything."));
    // The initial `true` is a placeholder until refresh() runs at the end of the constructor. The
    // closure sets one field only, leaving the other settings as they are.
    push_ = new AppSwitch(true, [sendChange](bool on) { sendChange([on](NotificationSettings& s) { s.push = on; }); },
                          QStringLiteral("Push notifications"));
    channels_->addRow(new SettingRow({.label = QStringLiteral("Push notifications"), .hint = {}, .info = {}}, push_));
    email_ = new AppSwitch(true, [sendChange](bool on) { sendChange([on](NotificationSettings& s) { s.email = on; }); },
                           QStringLiteral("Email notifications"));
    auto* emailRow = new SettingRow({.label = QStringLiteral("Email"), .hint = {}, .info = {}}, email_);
    // The row names its switch by its label; this one says which e-mail it means.
    if (auto* named = emailRow->findChild<RowNamesSwitch*>()) named->setAccessibleName(QStringLiteral("Email notifications"));
    channels_->addRow(emailRow);
    quiet_ = new AppSwitch(false, [sendChange](bool on) {
        sendChange([on](NotificationSettings& s) { s.quietHours = on; });
    }, QStringLiteral("Quiet hours"));
    // Kept as a member because refresh() rewrites its hint with the hours.
    quietRow_ = new SettingRow({.label = QStringLiteral("Quiet hours"), .hint = {}, .info = {}}, quiet_);
    channels_->addRow(quietRow_);
    urgent_ = new AppSwitch(true, [sendChange](bool on) {
        sendChange([on](NotificationSettings& s) { s.quietAllowCritical = on; });
    }, QStringLiteral("Still push urgent ones"));
    urgentRow_ = new SettingRow({.label = QStringLiteral("Still push urgent ones"),
                                 .hint = {},
                                 .info = QStringLiteral("Expiry, payment trouble and a failed setup still get through "
                                                        "during quiet hours.")},
                                urgent_);
    // Kept in the block at all times; refresh() shows or hides it with the quiet hours.
    channels_->addRow(urgentRow_, false);
    column->addWidget(channels_);
    column->addSpacing(22);

    auto* what = new SettingsBlock(QStringLiteral("What to send"));
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 2, 0, 4);
    headerRow->setSpacing(0);
    // The stretch pushes both captions to the right, just as the label's stretch does with the
    // switches in the category rows.
    headerRow->addStretch(1);
    for (const char* caption : {"PUSH", "EMAIL"}) {
        auto* text = new StyledText(QString::fromLatin1(caption), [] { return AppText::eyebrow(); });
        text->setAlignment(Qt::AlignCenter);
        headerRow->addWidget(centred(text, columnWidth));
    }
    what->addRow(header);
    // Each call also stores its two switches for refresh(), so this loop must run before the first
    // refresh().
    for (NotificationCategory category : NotificationCategory::all) what->addRow(categoryRow(category));
    column->addWidget(what);

    // The notification settings, kept with the preferences.
    connect(&state_, &AppState::changedIn, this, [this](const StateChange& change) {
        // Other parts of the state do not affect these switches, so their changes are skipped.
        if (change.touches(StatePart::session | StatePart::preferences)) refresh();
    });
    refresh();
    // Read once, after the first frame shown; a refusal leaves the settings the state holds.
    AppScope::onFirstShow(this, [holder = &state_, this] {
        // The widget is only the context of the delayed call; the load itself works on the state
        // alone.
        afterNextFrame(this, [holder] {
            // The lambda captures nothing and takes the state as a parameter: captures would
            // vanish with the temporary closure while the coroutine waits, whereas parameters are
            // copied into its frame.
            detach([](AppState* state) -> QCoro::Task<> {
                try {
                    co_await state->preferences().loadNotificationSettings();
                } catch (const ApiException&) {
                }
            }(holder), notificationsArea);
        });
    });
}

// Builds the label and the two switches of one category. The label takes the spare width, which
// leaves the switches under their captions.
QWidget* NotificationsSettingsSection::categoryRow(NotificationCategory category) {
    AppState* holder = &state_;
    const auto sendChange = [holder](Change change) { detach(send(holder, std::move(change)), notificationsArea); };
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(0);
    line->addWidget(new StyledText(category.label(), [] { return AppText::labelLg(); }, true), 1, Qt::AlignVCenter);
    // One number addresses the category everywhere: in pushOn and emailOn of the settings, and in
    // pushFor_ and emailFor_ here.
    const int index = int(NotificationCategory::Value(category));
    auto* push = new AppSwitch(true, [sendChange, index](bool on) {
        sendChange([index, on](NotificationSettings& s) { s.pushOn[index] = on; });
    }, category.label() + QStringLiteral(", push"));
    auto* email = new AppSwitch(true, [sendChange, index](bool on) {
        sendChange([index, on](NotificationSettings& s) { s.emailOn[index] = on; });
    }, category.label() + QStringLiteral(", email"));
    line->addWidget(centred(push, columnWidth));
    line->addWidget(centred(email, columnWidth));
    // refresh() uses these without a null check, so each category it visits needs its row built
    // first.
    pushFor_[index] = push;
    emailFor_[index] = email;
    return row;
}

// Copies everything from the state on each call, so it can be run at any time after construction
// and needs no record of what changed.
void NotificationsSettingsSection::refresh() {
    const NotificationSettings& s = state_.preferences().notificationSettings();
    push_->setValue(s.push);
    email_->setValue(s.email);
    quiet_->setValue(s.quietHours);
    // With a start of "22:00" and an end of "07:00" the hint reads "Pushes held between 22:00 and
    // 07:00"; without quiet hours an empty hint takes it away.
    quietRow_->setHint(s.quietHours ? QStringLiteral("Pushes held between ") + s.quietStart + QStringLiteral(" and ") +
                                          s.quietEnd
                                    : QString());
    urgent_->setValue(s.quietAllowCritical);
    // The urgent switch got its value just above even if the row is hidden, so it is right when
    // the row appears.
    channels_->setRowVisible(urgentRow_, s.quietHours);
    for (NotificationCategory category : NotificationCategory::all) {
        const int index = int(NotificationCategory::Value(category));
        // Off and fixed while the channel is off; the stored choice comes back with it.
        pushFor_[index]->setValue(s.push && s.pushFor(category));
        pushFor_[index]->setEnabled(s.push);
        // With the email channel off and a stored choice of on, this shows false && true, so off.
        // Nothing is written to the stored choice, and turning the channel on shows it again.
        emailFor_[index]->setValue(s.email && s.emailFor(category));
        emailFor_[index]->setEnabled(s.email);
    }
}
