#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QWidget;

// The sections of the settings dialog, in the order they are listed.
enum class SettingsSection {
    profile, security, sessions, appearance, notifications, privacy, controls, behaviour, status, support, legal,
    developer,
};

namespace SettingsSections {
// The members in order, leaving out developer unless developer settings are unlocked.
QList<SettingsSection> shown(const AppState& state);
// The label ("Profile", "Sign-in & security" …) and the name links use ("profile", "security" …).
QString label(SettingsSection section);
QString name(SettingsSection section);
// The section named by a link, among those shown; none when none matches.
std::optional<SettingsSection> named(const AppState& state, const QString& name);
}  // namespace SettingsSections

// Opens the settings dialog at `section` (and `ticketId` inside Support); completes when it
// closes. Until the dialog is built, a plain page naming the section stands over the window
// and Escape closes it.
QCoro::Task<> showSettingsDialog(QWidget* context, SettingsSection section = SettingsSection::appearance,
                                 std::optional<QString> ticketId = std::nullopt);
