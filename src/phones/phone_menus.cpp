/*
 * Builds the menus and the hover ring for phones and carries out what is chosen in them. For one
 * phone, a list of actions is made from its current state and split into a quick row and a list;
 * the index of the chosen entry leads back to its action. For several phones, the entries carry
 * batch action names, which are turned back into an action and run over the ids. The view that
 * asked may be destroyed while a menu is open, so work after that wait goes through a guarded
 * pointer to it.
 */
#include "phones/phone_menus.h"

#include "billing/subscription_screen.h"
#include "files/files_screen.h"
#include "files/sharing_screen.h"
#include "files/transfer_sheets.h"
#include "phones/batch_actions.h"
#include "phones/batch_renew_sheet.h"
#include "phones/device_detail_screen.h"
#include "phones/device_settings.h"
#include "phones/groups_submenus.h"
#include "phones/phone_actions.h"
#include "phones/show_danger_zone.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "support/report_device_problem.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"
#include "widgets/app_menu.h"
#include "widgets/page_opening.h"
#include "widgets/rename_device_sheet.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

// Passed to detach with each task started here, to tell where it came from.
const QString menusArea = QStringLiteral("phones[menu]");
constexpr qreal menuWidth = 248;
constexpr int ringMenuGap = 4;

// One entry of a phone's menu, made afresh at each opening.
struct DeviceAction {
    QString label;
    const IconSpec* icon = nullptr;
    // Started when the entry is chosen; showDeviceMenu skips an empty one.
    std::function<void()> onTap;
    // Puts the entry in the menu's quick row instead of its list.
    bool quick = false;
    bool enabled = true;
    bool destructive = false;
};

// True for a phone that is up and can take files, a restart or a power-off. A reconnecting phone
// counts as up, but a status that reports itself transitional does not.
bool isLive(const RozorOdive& phone) {
    return (phone.status == DeviceStatus::online || phone.status == DeviceStatus::reconnecting) &&
           !phone.status.isTransitional();
}

// What an action does runs against the view that opened the menu, if it still exists.
std::function<void()> later(QPointer<QWidget> view, std::function<void(QWidget*)> action) {
    // The pointer turns null when the widget is destroyed, so an action chosen after its view has
    // gone does nothing.
    return [view, action = std::move(action)] {
        if (view) action(view);
    };
}

// Lists the actions in the order the menu shows them. Rename, Renew, Sharing, Transfer ownership
// and Reset & delete are for the user's own phones; a shared phone gets Leave this phone instead.
// Actions the account cannot use are left out, while those the phone's present status rules out
// stay in the list disabled. The callbacks hold copies of the id or the phone, so they do not
// depend on the reference passed in.
QList<DeviceAction> deviceActions(QWidget* context, const RozorOdive& phone, const AppState& state) {
    const QPointer<QWidget> view(context);
    const QString id = phone.id;
    const bool own = !phone.sharedFrom;
    const bool live = isLive(phone);
    // An expired phone cannot be opened from the menu, although a tap on its tile still leads to a
    // page through deviceTap. A phone in maintenance stays openable here, and deviceTap then shows
    // its detail page.
    const bool openable = !phone.status.isTransitional() && phone.status != DeviceStatus::expired;
    QList<DeviceAction> actions;
    actions << DeviceAction{QStringLiteral("Open phone"), &AppIcons::phone, later(view, [id](QWidget* v) { deviceTap(v, id); }),
                            true, openable};
    actions << DeviceAction{QStringLiteral("Files"), &AppIcons::folder,
                            later(view, [id](QWidget* v) { detach(openFiles(v, id), menusArea); }), false, live};
    // Restart and power-off carry a copy of the whole phone as it was when the menu was built,
    // while the other actions look the phone up again by its id or pass that id on.
    actions << DeviceAction{QStringLiteral("Restart"), &AppIcons::restart,
                            later(view, [phone](QWidget* v) { detach(confirmRestart(v, AppScope::read(v), phone), menusArea); }),
                            true, live};
    actions << DeviceAction{QStringLiteral("Power off"), &AppIcons::power,
                            later(view, [phone](QWidget* v) { detach(confirmPowerOff(v, AppScope::read(v), phone), menusArea); }),
                            true, live};
    if (own)
        actions << DeviceAction{QStringLiteral("Rename"), &AppIcons::edit,
                                later(view, [id](QWidget* v) { detach(showRenameDeviceSheet(v, id), menusArea); }), true};
    actions << DeviceAction{QStringLiteral("Device settings"), &AppIcons::settings,
                            later(view, [id](QWidget* v) { detach(showDeviceSettings(v, id), menusArea); }), true};
    if (own)
        actions << DeviceAction{QStringLiteral("Renew"), &AppIcons::refresh, later(view, [id](QWidget* v) {
                                    detach(pushScreen(v, new SubscriptionScreen(id, false)), menusArea);
                                })};
    if (own && state.sharing().sharingAvailable())
        actions << DeviceAction{QStringLiteral("Sharing"), &AppIcons::people,
                                later(view, [id](QWidget* v) { detach(pushScreen(v, new SharingScreen(id)), menusArea); })};
    if (own)
        actions << DeviceAction{QStringLiteral("Transfer ownership"), &AppIcons::swap,
                                later(view, [id](QWidget* v) { detach(showTransferSheet(v, id), menusArea); })};
    actions << DeviceAction{QStringLiteral("Report a problem"), &AppIcons::flag,
                            later(view, [id](QWidget* v) { detach(reportDeviceProblem(v, id), menusArea); })};
    if (!own)
        actions << DeviceAction{QStringLiteral("Leave this phone"), &AppIcons::signOut,
                                later(view, [id](QWidget* v) { detach(leaveSharedDevice(v, id), menusArea); }), false, true,
                                true};
    if (own)
        actions << DeviceAction{QStringLiteral("Reset & delete"), &AppIcons::trash,
                                later(view, [id](QWidget* v) { detach(showDangerZone(v, id), menusArea); }), false, true,
                                true};
    return actions;
}

// The action's index in the full list becomes the entry's value, which showDeviceMenu reads back
// after the menu closes. The index must therefore be the one from the unsplit list, not the
// position in the quick row or in the rest.
AppMenuEntry entryOf(const DeviceAction& action, int index) {
    AppMenuEntry entry = action.destructive ? AppMenuEntry::destructiveAction(action.label, index, action.icon)
                                            : AppMenuEntry::action(action.label, index, action.icon);
    entry.enabled = action.enabled;
    return entry;
}

// The submenu is built by the callback and not here. The callback holds its own copy of the ids
// and a guarded pointer to the view, since both must last as long as the menu entry.
AppMenuEntry groupsEntry(const QStringList& ids, QPointer<QWidget> origin) {
    return AppMenuEntry::withSubmenu(QStringLiteral("Groups"), [ids, origin](QWidget* parent) -> QWidget* {
        return new GroupsSubmenu(ids, origin, parent);
    }, &AppIcons::grid);
}

// The menus take points in the window of the view that asks.
QPointF inWindow(const QWidget* context, const QPoint& global) {
    return QPointF(context->window()->mapFromGlobal(global));
}

// Where a menu asked for without a position opens: the view's top-left once it has been given
// a place (shown or not), else the origin of its screen.
QPoint defaultMenuPoint(const QWidget* context) {
    // A widget that was never given a size or position has no meaningful place to map from, so the
    // attributes that explicit geometry sets are checked as well as visibility. This lets a hidden
    // view that has been laid out still give its own corner.
    const bool laidOut = context->testAttribute(Qt::WA_Resized) || context->testAttribute(Qt::WA_Moved) ||
                         context->isVisible();
    if (laidOut) return context->mapToGlobal(QPoint(0, 0));
    const QScreen* screen = context->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint(0, 0);
}

}  // namespace

// Decides by the phone's state where a tap leads. The setup check comes first, so a phone held
// there reaches none of the pages below. Only the last path marks the phone as used, so looking at
// an expired phone or one in maintenance does not change the order of recent phones.
void deviceTap(QWidget* context, const QString& phoneId) {
    AppState& state = AppScope::read(context);
    const RozorOdive* phone = state.phones().deviceOrNull(phoneId);
    if (!phone) return;
    if (holdForSetup(context, phone)) return;
    if (phone->status == DeviceStatus::expired) {
        // The two screens are different types, so one side is cast to QWidget* to give the
        // conditional expression a common type.
        QWidget* page = phone->sharedFrom ? static_cast<QWidget*>(new DeviceDetailScreen(phoneId))
                                          : new SubscriptionScreen(phoneId, false);
        detach(pushScreen(context, page), menusArea);
        return;
    }
    if (phone->status == DeviceStatus::maintenance) {
        detach(pushScreen(context, new DeviceDetailScreen(phoneId)), menusArea);
        return;
    }
    state.phones().markUsed(phoneId);
    detach(openPhone(context, phoneId), menusArea);
}

void showPhonePage(QWidget* context, const QString& phoneId) { deviceTap(context, phoneId); }

// The id is taken by value because a coroutine that waits can outlive the caller's string. After
// the wait, only the local action list and the answer are used, and the actions check the view
// themselves, so context is not touched again.
QCoro::Task<> showDeviceMenu(QWidget* context, QString phoneId, std::optional<QPoint> at) {
    if (!context) co_return;
    const AppState& state = AppScope::read(context);
    const RozorOdive* found = state.phones().deviceOrNull(phoneId);
    if (!found) co_return;
    // Copied, so that the menu is built from one fixed state of the phone and not through a
    // pointer into the app's state.
    const RozorOdive phone = *found;
    const QList<DeviceAction> actions = deviceActions(context, phone, state);

    // Splits the actions but keeps their original indices. For an own phone, 0 Open, 2 Restart, 3
    // Power off, 4 Rename and 5 Device settings go to the quick row, and the rest starts with 1
    // Files, 6 Renew.
    QList<AppMenuEntry> quick;
    QList<int> rest;
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i].quick) quick << entryOf(actions[i], i);
        else rest << i;
    }
    QList<AppMenuEntry> entries{AppMenuEntry::header(phone.name)};
    // A destructive first entry would sit straight under the name; "Groups" goes before it.
    if (!rest.isEmpty() && !actions[rest.first()].destructive) {
        const int first = rest.takeFirst();
        entries << entryOf(actions[first], first);
    }
    // With Files taken out first, the list reads name, Files, Groups, then the remaining entries
    // in their original order.
    entries << groupsEntry({phoneId}, context);
    for (int index : rest) entries << entryOf(actions[index], index);

    const QPoint global = at ? *at : defaultMenuPoint(context);
    AppMenuOptions options;
    options.quick = quick;
    options.width = menuWidth;
    const QVariant chosen = co_await showAppMenu(context, inWindow(context, global), entries, options);
    // An invalid value means that no entry was chosen, so there is nothing to run. Without this
    // test toInt would give 0, which is the index of Open phone.
    if (!chosen.isValid()) co_return;
    const int index = chosen.toInt();
    if (index >= 0 && index < actions.size() && actions[index].onTap) actions[index].onTap();
}

// The ids that are no longer known are dropped first, and the header counts those that remain. The
// entries carry their own counts of the phones each action can apply to, so a header of 5 phones
// can stand above an entry for 2.
QCoro::Task<> showDevicesMenu(QWidget* context, QStringList phoneIds, QPoint position, std::function<void()> onClear) {
    if (!context) co_return;
    const AppState& state = AppScope::read(context);
    QStringList known;
    for (const QString& id : phoneIds)
        if (state.phones().deviceOrNull(id)) known << id;
    if (known.isEmpty()) co_return;
    // The split is used here for its counts alone. Power off shares the count of Restart, and
    // Share shares that of Transfer, so those pairs show the same number.
    const qsizetype start = batchSplit(state, BatchAction::powerOn, known).eligible.size();
    const qsizetype restart = batchSplit(state, BatchAction::restart, known).eligible.size();
    const qsizetype renew = batchSplit(state, BatchAction::renew, known).eligible.size();
    const qsizetype transfer = batchSplit(state, BatchAction::transfer, known).eligible.size();
    // Builds an entry whose value is the batch action's name. That name must be one
    // batchActionNamed can turn back into the action after the menu closes, and it must differ
    // from "clear".
    const auto entry = [](const QString& verb, qsizetype count, BatchAction action, const IconSpec* icon, bool enabled) {
        AppMenuEntry made = AppMenuEntry::action(verb + QLatin1Char(' ') + phonesLabel(count), batchActionName(action), icon);
        made.enabled = enabled;
        return made;
    };
    AppMenuOptions options;
    options.width = menuWidth;
    // The quick row shows icons alone: "Start" goes forward, "Power off" keeps the power sign.
    options.quick = {entry(QStringLiteral("Start"), start, BatchAction::powerOn, &AppIcons::arrowRight, start > 0),
                     entry(QStringLiteral("Restart"), restart, BatchAction::restart, &AppIcons::restart, restart > 0),
                     entry(QStringLiteral("Power off"), restart, BatchAction::powerOff, &AppIcons::power, restart > 0)};
    const QList<AppMenuEntry> entries{
        AppMenuEntry::header(QString::number(known.size()) + QStringLiteral(" phones chosen")),
        entry(QStringLiteral("Renew"), renew, BatchAction::renew, &AppIcons::refresh, renew > 0),
        groupsEntry(known, context),
        entry(QStringLiteral("Share"), transfer, BatchAction::share, &AppIcons::people,
              transfer >= 1 && state.sharing().sharingAvailable()),
        entry(QStringLiteral("Transfer"), transfer, BatchAction::transfer, &AppIcons::swap, transfer > 0),
        AppMenuEntry::action(QStringLiteral("Clear the choice"), QStringLiteral("clear"), &AppIcons::close,
                             QStringLiteral("Esc")),
    };
    // Made before the wait, because the view may be destroyed while the menu is open. After the
    // wait the code uses view in place of context.
    QPointer<QWidget> view(context);
    const QVariant chosen = co_await showAppMenu(context, inWindow(context, position), entries, options);
    if (!view || !chosen.isValid()) co_return;
    const QString value = chosen.toString();
    if (value == QLatin1String("clear")) {
        if (onClear) onClear();
        co_return;
    }
    // The action gets all the known ids and not just the eligible ones counted in its label. A
    // name that matches no batch action is ignored.
    if (const std::optional<BatchAction> action = batchActionNamed(value))
        co_await runBatchAction(view, *action, known, std::move(onClear));
}

// Waits for the chosen batch action to finish before it completes. Apart from a transfer, the
// actions leave onDone uncalled, so the caller's choice stays as it was after them.
QCoro::Task<> runBatchAction(QWidget* context, BatchAction action, QStringList phoneIds, std::function<void()> onDone) {
    switch (action) {
    case BatchAction::renew: co_await showBatchRenewSheet(context, phoneIds); break;
    case BatchAction::powerOn: co_await batchPowerOn(context, phoneIds); break;
    case BatchAction::restart: co_await batchRestart(context, phoneIds); break;
    case BatchAction::powerOff: co_await batchPowerOff(context, phoneIds); break;
    case BatchAction::transfer:
        // The transfer is awaited first and its result tested next; onDone is tested last, so an
        // empty callback still lets the transfer run.
        if (co_await batchTransfer(context, phoneIds) && onDone) onDone();
        break;
    case BatchAction::share: co_await batchShare(context, phoneIds); break;
    }
}

// Builds the ring from the phone's state at the time of the call, so a ring kept after a status
// change would show old actions. The callbacks take the rectangle of the ring's button, which
// matters to More alone.
QList<RingAction> deviceRingActions(QWidget* context, const QString& phoneId) {
    const AppState& state = AppScope::read(context);
    const RozorOdive* found = state.phones().deviceOrNull(phoneId);
    if (!found) return {};
    const RozorOdive phone = *found;
    const QPointer<QWidget> view(context);
    const bool live = isLive(phone);
    // A disabled action gets an empty function and not one that does nothing, so the two can be
    // told apart by testing the function.
    const auto run = [view](std::function<void(QWidget*)> action, bool enabled) -> std::function<void(const QRect&)> {
        if (!enabled) return {};
        return [view, action = std::move(action)](const QRect&) {
            if (view) action(view);
        };
    };
    const DeviceStatus status = phone.status;
    // Wider than live: it chooses between Power off and Start, while live decides whether Power
    // off can be used. A starting phone is running but not live, so it shows Power off without a
    // callback. A phone in maintenance is not running and shows Start, also without one.
    const bool running = status == DeviceStatus::online || status == DeviceStatus::reconnecting ||
                         status == DeviceStatus::starting || status == DeviceStatus::provisioning ||
                         status == DeviceStatus::upgrading;
    QList<RingAction> ring;
    ring << RingAction{QStringLiteral("Settings"), &AppIcons::settings,
                       run([phoneId](QWidget* v) { detach(showDeviceSettings(v, phoneId), menusArea); }, true)};
    if (running)
        ring << RingAction{QStringLiteral("Power off"), &AppIcons::power,
                           run([phone](QWidget* v) { detach(confirmPowerOff(v, AppScope::read(v), phone), menusArea); }, live)};
    else
        ring << RingAction{QStringLiteral("Start"), &AppIcons::power,
                           run([phone](QWidget* v) { startPhone(v, AppScope::read(v), phone); },
                               status == DeviceStatus::offline || status == DeviceStatus::suspended)};
    ring << RingAction{QStringLiteral("Restart"), &AppIcons::restart,
                       run([phone](QWidget* v) { detach(confirmRestart(v, AppScope::read(v), phone), menusArea); }, live)};
    ring << RingAction{QStringLiteral("Files"), &AppIcons::folder,
                       run([phoneId](QWidget* v) { detach(openFiles(v, phoneId), menusArea); }, live)};
    if (!phone.sharedFrom)
        ring << RingAction{QStringLiteral("Rename"), &AppIcons::edit,
                           run([phoneId](QWidget* v) { detach(showRenameDeviceSheet(v, phoneId), menusArea); }, true)};
    ring << RingAction{QStringLiteral("Report a problem"), &AppIcons::flag,
                       run([phoneId](QWidget* v) { detach(reportDeviceProblem(v, phoneId), menusArea); }, true)};
    // Written out without run because it needs the button's rectangle, to open the menu under it.
    ring << RingAction{QStringLiteral("More"), &AppIcons::moreVertical, [view, phoneId](const QRect& button) {
                           if (!view) return;
                           // The ring reports its button in window points; the menu takes global ones.
                           std::optional<QPoint> at;
                           // A null rectangle leaves the position empty, and showDeviceMenu then
                           // picks a default place. Otherwise the menu opens a gap below the
                           // button: with y 100 and height 30, at 134. The sum is used because
                           // QRect's bottom() is one less than y plus height.
                           if (!button.isNull())
                               at = view->window()->mapToGlobal(QPoint(button.left(), button.y() + button.height() + ringMenuGap));
                           detach(showDeviceMenu(view, phoneId, at), menusArea);
                       }};
    return ring;
}
