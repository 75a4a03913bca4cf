// The support page (in the settings dialog with the seed's seven conversations, and as a page
// with a few and with none), the full list of conversations (its groups, a search, a search
// that finds nothing) and the dialog's "Help & status" section.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/support_area.h"
#include "support/support_screen.h"
#include "support/support_ticket_list.h"
#include "support/support_tickets_screen.h"
#include "util/detach.h"
#include "widgets/search_field.h"
#include "widgets/settings_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>

#include <chrono>

namespace {

// Registers the support screens in three kinds: a section of the settings dialog over the shell,
// the support page with scripted tickets, and the full conversation list with an optional search.
// Each kind has a helper that fills in a GalleryScreen: `build` creates the widget, `shown` starts
// loading, typing or opening the dialog, and `ready` holds the screen back until the result is
// there. The ready checks read the support state through AppScope, because they are given only the
// widget.
const QString area = QStringLiteral("gallery");

// The next ticket listings (the state's and the page's own) answer `tickets`.
bool nextListings(const QJsonArray& tickets) {
    // The same answer is queued three times, so a repeated listing gets the same tickets as the
    // first.
    const QJsonObject answer{{"body", QJsonObject{{"tickets", tickets}}}};
    return gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/support/tickets"), {answer, answer, answer});
}

QJsonArray fewTickets() {
    // One ticket for each of three statuses, with only the first unread, so the rows differ from
    // one another.
    return {QJsonObject{{"id", "tk-1"}, {"number", 812}, {"subject", "Phone restarts during calls"}, {"status", "waiting_user"},
                        {"category", "device"}, {"unread", true}},
            QJsonObject{{"id", "tk-2"}, {"number", 790}, {"subject", "Refund for a cancelled plan"}, {"status", "waiting_admin"},
                        {"category", "refund"}, {"unread", false}},
            QJsonObject{{"id", "tk-3"}, {"number", 744}, {"subject", "Change the billing address"}, {"status", "solved"},
                        {"category", "billing"}, {"unread", false}}};
}

bool dialogAt(const QWidget* screen, SettingsSection section) {
    // The search starts at the window because the dialog's route need not lie under the screen. It
    // finds nothing until the dialog opens, and an opening still in transition does not count, so
    // the picture is not taken halfway.
    const auto* route = screen->window()->findChild<SettingsDialogRoute*>();
    return route && route->isVisible() && route->card()->isVisible() && !route->isTransitioning() && route->section() == section;
}

bool ticketsLoaded(const QWidget* screen) {
    const SupportArea& support = AppScope::read(screen).support();
    return support.supportTicketsLoaded();
}

// A page of its own after its listing has been scripted.
GalleryScreen page(const QString& name, QJsonArray tickets, bool expectRows) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new SupportScreen; },
            .shown = [tickets](QWidget*, GalleryContext& context) {
                // The answers have to be scripted before the load asks for them; if scripting
                // fails, no extra load is started.
                if (nextListings(tickets)) detach(context.state.support().loadSupportTickets(), area);
            },
            .ready = [expectRows, count = tickets.size()](const QWidget* screen) {
                const SupportArea& support = AppScope::read(screen).support();
                // Loaded alone is not enough, since an earlier listing may have brought other
                // tickets. With three scripted, a state holding seven is still not ready.
                if (!support.supportTicketsLoaded() || support.supportTickets().size() != count) return false;
                // Rows may appear later than the data, so they are waited for too. With no tickets
                // there are none to wait for, and expectRows is false.
                return !expectRows || !screen->findChildren<SettingsRow*>().isEmpty();
            }};
}

// The full list, with `query` typed into its search field.
GalleryScreen list(const QString& name, const QString& query) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new SupportTicketsScreen; },
            .shown = [query](QWidget* screen, GalleryContext&) {
                // The cast relies on `build` above returning a SupportTicketsScreen.
                auto* tickets = static_cast<SupportTicketsScreen*>(screen);
                // Typing through the editor sends the text along the field's own change path, and
                // `ready` then waits until the screen's query equals it.
                if (!query.isEmpty()) tickets->searchField()->editor()->insert(query);
            },
            .ready = [query](const QWidget* screen) {
                const auto* tickets = static_cast<const SupportTicketsScreen*>(screen);
                return ticketsLoaded(screen) && tickets->query() == query;
            }};
}

GalleryScreen dialog(const QString& name, SettingsSection section) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown = [section](QWidget* screen, GalleryContext&) { detach(showSettingsDialog(screen, section), area); },
            .ready = [section](const QWidget* screen) {
                // The support section also waits for its tickets; another section is ready once
                // the dialog has settled on it.
                return dialogAt(screen, section) && (section != SettingsSection::support || ticketsLoaded(screen));
            }};
}

const bool supportScreensAdded = gallery::add({
    dialog(QStringLiteral("support"), SettingsSection::support),
    page(QStringLiteral("support-few"), fewTickets(), true),
    page(QStringLiteral("support-none"), {}, false),
    list(QStringLiteral("support-tickets"), {}),
    list(QStringLiteral("support-tickets-search"), QStringLiteral("refund")),
    list(QStringLiteral("support-tickets-no-match"), QStringLiteral("zebra")),
    dialog(QStringLiteral("settings-help-status"), SettingsSection::status),
});

}  // namespace
