// The shell's moves: sections, the history, back requests, the title bar's buttons, the app
// menu and the key bindings.
#include "shell/app_shell.h"

#include "desktop/window_frame.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "shell/universal_search.h"
#include "state/app_scope.h"
#include "support/check_for_update.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/app_sidebar.h"
#include "widgets/global_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/shortcuts_dialog.h"

#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

// ---- Observable values

void AppShell::setTab(int tab) {
    if (tab == tab_) return;
    tab_ = tab;
    sections_->setCurrentIndex(tab);
    emit tabChanged(tab_);
}

void AppShell::setOpenGroup(const std::optional<QString>& group) {
    if (group == openGroup_) return;
    openGroup_ = group;
    emit openGroupChanged(openGroup_);
}

void AppShell::setShownPhone(const std::optional<QString>& phoneId) {
    if (phoneId == shownPhone_) return;
    shownPhone_ = phoneId;
    emit shownPhoneChanged(shownPhone_);
}

void AppShell::setListView(const DeviceListView& view) {
    if (view == listView_) return;
    listView_ = view;
    emit listViewChanged(listView_);
}

// ---- Sections

void AppShell::openGroup(const QString& groupId) {
    select(ShellTab::devices);
    setOpenGroup(groupId);
}

void AppShell::select(int index) {
    if (index < 0 || index >= ShellTab::count) return;
    if (index == ShellTab::support) {
        detach(showSettingsDialog(this, SettingsSection::support), QStringLiteral("shell"));
        return;
    }
    if (index == ShellTab::account) {
        detach(showSettingsDialog(this, SettingsSection::profile), QStringLiteral("shell"));
        return;
    }
    if ((index == ShellTab::wallet || index == ShellTab::proxies) && canSwapSidebar()) return openSidebarSwap(index);
    closeSwap();
    // Read before popping: the pop reports the pane change, which forgets the phone.
    const bool phoneWasShown = shownPhone_.has_value();
    pane_->popToFirst();
    setShownPhone(std::nullopt);
    // Devices again while it shows a group's phones shows all phones.
    if (index == ShellTab::devices && tab_ == ShellTab::devices && !phoneWasShown) setOpenGroup(std::nullopt);
    setTab(index);
}

// ---- History

void AppShell::queueMove() {
    if (moveQueued_) return;
    moveQueued_ = true;
    // A section change that also changes the group in the same turn is one step.
    QTimer::singleShot(0, this, &AppShell::recordMove);
}

void AppShell::recordMove() {
    moveQueued_ = false;
    const Place place{tab_, openGroup_};
    if (place == here_) return;
    backStack_.append(here_);
    while (backStack_.size() > historyLimit) backStack_.removeFirst();
    forward_.clear();
    here_ = place;
    publishBar();
}

bool AppShell::canGoBack() const { return pane_->canPop() || !backStack_.isEmpty(); }

void AppShell::goBack() {
    if (pane_->canPop()) {
        pane_->popForBack();
        return;
    }
    if (backStack_.isEmpty()) return;
    forward_.append(here_);
    travel(backStack_.takeLast());
}

void AppShell::goForward() {
    if (forward_.isEmpty()) return;
    backStack_.append(here_);
    travel(forward_.takeLast());
}

void AppShell::travel(const Place& place) {
    closeSwap();
    pane_->popToFirst();
    setShownPhone(std::nullopt);
    // here_ first: the queued check then finds nothing new to record.
    here_ = place;
    setOpenGroup(place.group);
    setTab(place.tab);
    publishBar();
}

void AppShell::back() {
    if (pane_->canPop()) {
        pane_->popForBack();
        return;
    }
    // A copy: a handler may add or remove handlers while it answers.
    const auto handlers = backHandlers_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (it->second && it->second()) return;
    if (tab_ != ShellTab::devices) return select(ShellTab::devices);
    if (closeApplication) closeApplication();
}

int AppShell::addBackHandler(BackHandler handler) {
    const int id = nextHandlerId_++;
    backHandlers_.append({id, std::move(handler)});
    return id;
}

void AppShell::removeBackHandler(int id) {
    backHandlers_.removeIf([id](const auto& entry) { return entry.first == id; });
}

// ---- The title bar

void AppShell::publishBar() {
    if (!started_) return;
    TitleBarActions actions;
    actions.onMenu = life_.guard([this](QPoint position) { appMenu(position); });
    actions.onSidebar = life_.guard([this] { sidebarButton(); });
    actions.onBack = life_.guard([this] { goBack(); });
    actions.onForward = life_.guard([this] { goForward(); });
    actions.canGoBack = canGoBack();
    actions.canGoForward = canGoForward();
    WindowFrame::setActions(std::move(actions));
}

void AppShell::publishBarAfterFrame() { QTimer::singleShot(0, this, &AppShell::publishBar); }

// ---- The app menu

void AppShell::appMenu(QPoint position) {
    life_.start(chooseFromAppMenu(this, position), QStringLiteral("shell"), [this](QVariant chosen) {
        if (chosen.isValid()) handleMenuChoice(chosen.toString());
    });
}

QCoro::Task<QVariant> AppShell::chooseFromAppMenu(QWidget* context, QPoint position) {
    const QList<AppMenuEntry> entries = {
        AppMenuEntry::action(QStringLiteral("Search…"), QStringLiteral("search"), &AppIcons::search, QStringLiteral("Ctrl+K")),
        AppMenuEntry::action(QStringLiteral("New phone"), QStringLiteral("new"), &AppIcons::plus, QStringLiteral("Ctrl+N")),
        AppMenuEntry::action(QStringLiteral("Settings"), QStringLiteral("settings"), &AppIcons::settings,
                             QStringLiteral("Ctrl+,")),
        AppMenuEntry::action(QStringLiteral("Keyboard shortcuts"), QStringLiteral("keys"), &AppIcons::lock,
                             QStringLiteral("Ctrl+/")),
        AppMenuEntry::action(QStringLiteral("Learn"), QStringLiteral("learn"), &AppIcons::book),
        AppMenuEntry::action(QStringLiteral("Contact support"), QStringLiteral("support"), &AppIcons::headset),
        AppMenuEntry::action(QStringLiteral("Check for updates"), QStringLiteral("update"), &AppIcons::refresh),
    };
    AppMenuOptions options;
    options.width = menuWidth;
    co_return co_await showAppMenu(context, QPointF(position), entries, options);
}

void AppShell::handleMenuChoice(const QString& value) {
    if (value == QLatin1String("search")) return openSearch();
    if (value == QLatin1String("new")) return select(ShellTab::store);
    if (value == QLatin1String("settings")) return openSettings();
    if (value == QLatin1String("keys")) return showShortcuts();
    if (value == QLatin1String("learn")) return select(ShellTab::learn);
    if (value == QLatin1String("support")) return select(ShellTab::support);
    if (value == QLatin1String("update")) detach(checkForUpdateFrom(this, state()), QStringLiteral("shell"));
}

void AppShell::openSettings() { detach(showSettingsDialog(this), QStringLiteral("shell")); }

// In the pane, where the phones list would have opened it; asked again while it is on top, its
// field takes the focus rather than a second page stacking up.
void AppShell::openSearch() {
    if (auto* shown = qobject_cast<UniversalSearchScreen*>(pane_->top())) return shown->focusField();
    detach(pushScreen(pane_, new UniversalSearchScreen), QStringLiteral("shell"));
}

void AppShell::showShortcuts() { detach(showShortcutsDialog(this), QStringLiteral("shell")); }

// ---- Key bindings

int AppShell::stepFrom(int tab, int delta) {
    const auto& order = AppSidebar::order;
    const int count = int(order.size());
    const auto at = std::find(order.begin(), order.end(), tab);
    const int position = at == order.end() ? -1 : int(at - order.begin());
    const int next = ((position + delta) % count + count) % count;
    return order[size_t(next)];
}

void AppShell::step(int delta) { select(stepFrom(tab_, delta)); }

void AppShell::publishShortcuts() {
    const auto run = [this](void (AppShell::*method)()) { return life_.guard([this, method] { (this->*method)(); }); };
    ShortcutBindings bindings;
    // One binding per section the sidebar shows, in its order.
    const auto& order = AppSidebar::order;
    for (size_t i = 0; i < order.size() && i < 6; ++i) {
        const int section = order[i];
        bindings.append({GlobalShortcuts::control(Qt::Key(Qt::Key_1 + int(i))), life_.guard([this, section] { select(section); })});
    }
    bindings.append({GlobalShortcuts::control(Qt::Key_Tab), life_.guard([this] { step(1); })});
    bindings.append({GlobalShortcuts::control(Qt::Key_Tab, true), life_.guard([this] { step(-1); })});
    bindings.append({QKeyCombination(Qt::AltModifier, Qt::Key_Left), run(&AppShell::goBack)});
    bindings.append({QKeyCombination(Qt::AltModifier, Qt::Key_Right), run(&AppShell::goForward)});
    bindings.append({GlobalShortcuts::reserved(Qt::Key_W), life_.guard([this] { pane_->maybePop(); })});
    bindings.append({GlobalShortcuts::control(Qt::Key_Comma), run(&AppShell::openSettings)});
    // Ctrl+F too, wherever the page on show does not take it for a search of its own.
    bindings.append({GlobalShortcuts::control(Qt::Key_K), run(&AppShell::openSearch)});
    bindings.append({GlobalShortcuts::control(Qt::Key_F), run(&AppShell::openSearch)});
    bindings.append({GlobalShortcuts::control(Qt::Key_Slash), run(&AppShell::showShortcuts)});
    bindings.append({QKeyCombination(Qt::Key_F1), run(&AppShell::showShortcuts)});
    shortcuts_->setBindings(std::move(bindings));
}
