#include "shell/settings_dialog.h"

#include "account/privacy_screen.h"
#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "account/signed_in_devices_screen.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "widgets/navigator.h"
#include "widgets/placeholder_page.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

struct SectionEntry {
    SettingsSection section;
    const char* name;
    const char* label;
};

constexpr SectionEntry sectionLabels[] = {
    {SettingsSection::profile, "profile", "Profile"},
    {SettingsSection::security, "security", "Sign-in & security"},
    {SettingsSection::sessions, "sessions", "Where you're signed in"},
    {SettingsSection::appearance, "appearance", "Appearance"},
    {SettingsSection::notifications, "notifications", "Notifications"},
    {SettingsSection::privacy, "privacy", "Privacy"},
    {SettingsSection::controls, "controls", "Controls"},
    {SettingsSection::behaviour, "behaviour", "Behaviour"},
    {SettingsSection::status, "status", "Help & status"},
    {SettingsSection::support, "support", "Support"},
    {SettingsSection::legal, "legal", "Legal"},
    {SettingsSection::developer, "developer", "Developer"},
};

class SettingsPlaceholder final : public PlaceholderPage {
public:
    SettingsPlaceholder(SettingsSection section, const std::optional<QString>& ticketId)
        : PlaceholderPage(QStringLiteral("Settings: ") + SettingsSections::label(section),
                          ticketId ? QStringLiteral("Conversation ") + *ticketId
                                   : QStringLiteral("Press Esc to close the settings."),
                          nullptr) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) return PlaceholderPage::keyPressEvent(event);
        if (auto* navigator = Navigator::of(this); navigator && navigator->top() == this) navigator->pop();
    }
};

// The pages built so far, each pushed as a page of its own (with its back control) until the
// dialog holds them; the other sections show the placeholder.
QWidget* sectionPage(SettingsSection section) {
    if (section == SettingsSection::profile) return new ProfileScreen;
    if (section == SettingsSection::security) return new SecurityScreen;
    if (section == SettingsSection::sessions) return new SignedInDevicesScreen;
    if (section == SettingsSection::privacy) return new PrivacyScreen;
    return nullptr;
}

}  // namespace

namespace SettingsSections {

QList<SettingsSection> shown(const AppState& state) {
    QList<SettingsSection> sections;
    for (const auto& entry : sectionLabels)
        if (entry.section != SettingsSection::developer || state.flags().developerUnlocked()) sections << entry.section;
    return sections;
}

QString label(SettingsSection section) {
    for (const auto& entry : sectionLabels)
        if (entry.section == section) return QString::fromUtf8(entry.label);
    return {};
}

QString name(SettingsSection section) {
    for (const auto& entry : sectionLabels)
        if (entry.section == section) return QString::fromLatin1(entry.name);
    return {};
}

std::optional<SettingsSection> named(const AppState& state, const QString& name) {
    for (SettingsSection section : shown(state))
        if (SettingsSections::name(section) == name) return section;
    return std::nullopt;
}

}  // namespace SettingsSections

QCoro::Task<> showSettingsDialog(QWidget* context, SettingsSection section, std::optional<QString> ticketId) {
    Navigator* root = Navigator::rootOf(context);
    if (!root) co_return;
    if (QWidget* page = ticketId ? nullptr : sectionPage(section)) {
        auto closed = root->push(page);
        // Keys go to the page at once, as with the placeholder, not to what the dialog covered.
        page->setFocus();
        co_await awaitPage(closed);
        co_return;
    }
    auto* page = new SettingsPlaceholder(section, ticketId);
    auto closed = root->push(page);
    page->setFocus();
    co_await awaitPage(closed);
}
