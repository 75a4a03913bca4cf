// Phone groups: the sidebar's tree with a new group being named, the group menu with each of
// its submenus, the groups submenu of the phone menus, the group editor and the delete
// confirmation, in the shell against the seed account with groups of its own.
#include "gallery_screen.h"

#include "models/preferences.h"
#include "phones/device_group_editor.h"
#include "phones/device_groups.h"
#include "phones/groups_submenus.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/after_frame.h"
#include "widgets/app_sidebar.h"
#include "widgets/app_menu_card.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/group_naming.h"
#include "widgets/modal_route.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_phones.h"

#include <QLineEdit>
#include <QPointer>

namespace {

const QString galleryArea = QStringLiteral("gallery");
const QString namingId = QStringLiteral("g_gallery_new");

// The seed account's groups: a new one first (being named on one screen), two coloured
// groups, one without a colour, and a phone left in none.
QList<DeviceGroup> demoGroups(bool withNew) {
    QList<DeviceGroup> groups;
    if (withNew) groups << DeviceGroup{namingId, QStringLiteral("New group"), {}, std::nullopt};
    groups << DeviceGroup{QStringLiteral("g_gallery_work"), QStringLiteral("Work"),
                          {QStringLiteral("ph-1001"), QStringLiteral("ph-1002")}, QStringLiteral("blue")}
           << DeviceGroup{QStringLiteral("g_gallery_testing"), QStringLiteral("Testing"), {QStringLiteral("ph-1002")}, std::nullopt}
           << DeviceGroup{QStringLiteral("g_gallery_clients"), QStringLiteral("Clients"), {}, QStringLiteral("purple")};
    return groups;
}

// Stores the groups once the session's own first read of the preferences is in (it would
// put back what the stand-in held), then runs `then` on the shell.
QCoro::Task<> storeGroups(AppState& state, QList<DeviceGroup> groups, QPointer<AppShell> shell,
                          std::function<void(AppShell*)> then) {
    co_await state.preferences().ensurePreferences();
    const PreferencesArea::PreferencesChange change = [groups](Preferences& p) { p.setDeviceGroups(groups); };
    co_await state.preferences().updatePreferences(change);
    if (shell && then) then(shell);
}

AppShell* groupsShell(GalleryContext& context, bool withNew, std::function<void(AppShell*)> then = {}) {
    GroupNaming::instance().set(std::nullopt);
    auto* shell = new AppShell(ShellTab::devices);
    detach(storeGroups(context.state, demoGroups(withNew), shell, std::move(then)), galleryArea);
    return shell;
}

SidebarGroupTree* treeOf(const QWidget* screen) {
    const auto* shell = qobject_cast<const AppShell*>(screen);
    return shell && shell->sidebar() ? shell->sidebar()->phoneArea()->tree() : nullptr;
}

const QString workId = QStringLiteral("g_gallery_work");

// The group menu of Work, opened from its sidebar row, with `submenu` (a row index) open.
GalleryScreen groupMenu(const QString& name, std::optional<int> submenu) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [submenu](GalleryContext& context) {
                return groupsShell(context, false, [submenu](AppShell* screen) {
                    // Laid out first: the menu opens at the row.
                    afterNextFrame(screen, [screen = QPointer(screen), submenu] {
                        SidebarGroupTree* tree = screen ? treeOf(screen) : nullptr;
                        SidebarGroup* row = tree ? tree->group(workId) : nullptr;
                        if (!row) return;
                        detach(showDeviceGroupMenu(row, row->mapToGlobal(row->rect().center()), workId, {}), galleryArea);
                        if (!submenu) return;
                        if (auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(screen))) menu->hoverRow(*submenu);
                    });
                });
            },
            .shown = {},
            .ready = [submenu](const QWidget* screen) {
                auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(screen));
                return menu && !menu->isTransitioning() && (!submenu || menu->submenuCard());
            }};
}

const bool groupsScreensAdded = gallery::add({
    {.name = QStringLiteral("groups-sidebar-naming"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) {
         return groupsShell(context, true, [](AppShell* screen) {
             SidebarGroupTree* tree = treeOf(screen);
             if (!tree) return;
             if (SidebarGroup* work = tree->group(workId)) work->chevron()->activate();
             GroupNaming::instance().set(namingId);
         });
     },
     .shown = {},
     .ready = [](const QWidget* screen) {
         SidebarGroupTree* tree = treeOf(screen);
         SidebarGroup* row = tree ? tree->group(namingId) : nullptr;
         return row && row->nameField() && row->nameField()->editor()->hasFocus() && tree->phonesOf(workId);
     }},
    groupMenu(QStringLiteral("groups-menu"), std::nullopt),
    groupMenu(QStringLiteral("groups-menu-phones"), 3),
    groupMenu(QStringLiteral("groups-menu-colour"), 4),
    {.name = QStringLiteral("groups-submenu"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) { return groupsShell(context, false, [](AppShell* screen) {
         const QStringList phones{QStringLiteral("ph-1001"), QStringLiteral("ph-1002"), QStringLiteral("ph-1003")};
         QPointer<QWidget> origin(screen);
         const QList<AppMenuEntry> entries{
             AppMenuEntry::header(QStringLiteral("3 phones")),
             AppMenuEntry::withSubmenu(QStringLiteral("Groups"),
                                       [phones, origin](QWidget* parent) { return new GroupsSubmenu(phones, origin, parent); }),
         };
         detach(showAppMenu(screen, QPointF(420, 160), entries), galleryArea);
         if (auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(screen))) menu->hoverRow(1);
     }); },
     .shown = {},
     .ready = [](const QWidget* screen) {
         auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(screen));
         return menu && !menu->isTransitioning() && menu->submenuCard();
     }},
    {.name = QStringLiteral("groups-editor"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) {
         AppState* state = &context.state;
         return groupsShell(context, false, [state](AppShell* screen) {
             detach(showDeviceGroupEditor(screen, state->preferences().deviceGroup(workId)), galleryArea);
         });
     },
     .shown = {},
     .ready = [](const QWidget* screen) {
         ModalRoute* route = ModalRoute::topOf(screen);
         return route && !route->isTransitioning() && screen->window()->findChild<DeviceGroupEditor*>();
     }},
    {.name = QStringLiteral("groups-delete"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) {
         AppState* state = &context.state;
         return groupsShell(context, false, [state](AppShell* screen) {
             if (const auto group = state->preferences().deviceGroup(workId))
                 detach([](QPointer<QWidget> view, DeviceGroup g) -> QCoro::Task<> { co_await confirmDeleteGroup(view, g); }(screen, *group),
                        galleryArea);
         });
     },
     .shown = {},
     .ready = [](const QWidget* screen) {
         ModalRoute* route = ModalRoute::topOf(screen);
         return route && !route->isTransitioning() && screen->window()->findChild<ConfirmationSheet*>();
     }},
});

}  // namespace
