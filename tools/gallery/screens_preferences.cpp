// The settings pages of their own: Controls, Appearance and Notifications (with a hidden
// renewal on Home and quiet hours on), the control-style sheet with hidden chosen, and the
// screen-fit picker.
#include "gallery_screen.h"

#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/subscriptions_area.h"
#include "support/appearance_screen.h"
#include "support/notification_settings_screen.h"
#include "support/preferences_screen.h"
#include "util/detach.h"
#include "widgets/modal_route.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QJsonArray>

namespace {

const QString preferencesGalleryArea = QStringLiteral("gallery");

bool settled(const QWidget* screen) {
    const ModalRoute* top = ModalRoute::topOf(screen);
    return top && !top->isTransitioning();
}

// Taps the row of `page` whose label reads `label`.
void tapRow(QWidget* page, const QString& label) {
    for (StyledText* text : page->findChildren<StyledText*>()) {
        if (text->text() != label) continue;
        for (QWidget* up = text; up; up = up->parentWidget())
            if (auto* row = qobject_cast<SettingsRow*>(up); row && row->press()) {
                row->press()->activate();
                return;
            }
    }
}

const bool preferencesScreensAdded = gallery::add({
    {.name = QStringLiteral("controls"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new PreferencesScreen; },
     .shown = {},
     .ready = {}},
    {.name = QStringLiteral("control-style-sheet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new PreferencesScreen; },
     .shown = [](QWidget* screen, GalleryContext&) {
         tapRow(screen, QStringLiteral("Control button"));
     },
     .ready = [](const QWidget* screen) {
         if (!settled(screen)) return false;
         auto* sheet = screen->window()->findChild<ControlStyleSheet*>();
         if (sheet && sheet->selected() != ControlStyle::hidden) sheet->select(ControlStyle::hidden);
         return sheet != nullptr;
     }},
    {.name = QStringLiteral("appearance"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AppearanceScreen; },
     .shown = {},
     .ready = {}},
    {.name = QStringLiteral("fit-picker"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AppearanceScreen; },
     .shown = [](QWidget* screen, GalleryContext&) { tapRow(screen, QStringLiteral("Screen fit")); },
     .ready = settled},
    {.name = QStringLiteral("notification-settings"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) -> QWidget* {
         QStringList hidden;
         const auto& phones = context.state.phones().devices();
         if (!phones.isEmpty()) hidden << phones.first().id;
         hidden << QStringLiteral("phone-long-gone");
         context.state.subscriptions().restoreRenewalsHidden(QJsonArray::fromStringList(hidden));
         const PreferencesArea::NotificationChange quiet = [](NotificationSettings& s) { s.quietHours = true; };
         detach(context.state.preferences().updateNotificationSettings(quiet), preferencesGalleryArea);
         return new NotificationSettingsScreen;
     },
     .shown = {},
     .ready = [](const QWidget* screen) {
         auto* page = qobject_cast<const NotificationSettingsScreen*>(screen);
         return page && !page->loading();
     }},
});

}  // namespace
