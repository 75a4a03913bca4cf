/*
 * Carries out what can be done from a phone's page: the main action, the grid of tiles and the
 * "More" sheet. Methods that need the phone's record read it when called and do nothing if it is
 * missing; others just pass phoneId_ on. For the grid, gridSpecs turns the record into specs,
 * actionGrid makes tiles from them, and showInGrid writes new values into tiles that already
 * exist. For the sheet, showMore offers rows and moreChosen acts on the one picked. Pages and
 * sheets are started detached, or through life_ where an answer has to come back to this page.
 */
#include "phones/device_detail_screen.h"

#include "billing/subscription_screen.h"
#include "files/files_screen.h"
#include "files/install_apk_sheet.h"
#include "files/sharing_screen.h"
#include "files/transfer_sheets.h"
#include "phones/device_detail_parts.h"
#include "phones/device_settings.h"
#include "phones/grid_action.h"
#include "phones/phone_actions.h"
#include "phones/proxy_tile.h"
#include "phones/root_access_sheet.h"
#include "phones/show_danger_zone.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "support/report_device_problem.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/rename_device_sheet.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString actionsArea = QStringLiteral("phone page");

// The "more" sheet made by `build`, which it keeps while the sheet is open; the row chosen, if any.
QCoro::Task<QVariant> moreSheet(QWidget* context, AppSheetRoute::Builder build) { co_return co_await showAppSheet(context, build); }
constexpr int tilesTop = 4;
constexpr int tileColumns = 4;
constexpr int moreTitleSpace = 12;
constexpr int moreCloseRoom = 40;

// Reconnecting counts as running, so during a short loss of connection the main action still opens
// the phone instead of starting it, and Install APK gets no reason against it.
bool phoneRuns(const RozorOdive& phone) { return phone.status == DeviceStatus::online || phone.status == DeviceStatus::reconnecting; }

// A reason on the record counts only while the status is suspended. Otherwise this is nullopt,
// which compares unequal to each reason tested in offerStart.
std::optional<SuspensionReason> suspendedFor(const RozorOdive& phone) {
    return phone.status == DeviceStatus::suspended ? phone.suspensionReason : std::nullopt;
}

// Zero and negative counts read "Only you", 1 reads "1 person" and 3 reads "3 people".
QString sharingValue(int count) {
    if (count <= 0) return QStringLiteral("Only you");
    if (count == 1) return QStringLiteral("1 person");
    return QString::number(count) + QStringLiteral(" people");
}

// Wraps the sheet in a plain Task<>, the type that the open helper in gridSpecs takes.
QCoro::Task<> openTransferSheet(QWidget* context, QString deviceId) { co_await showTransferSheet(context, std::move(deviceId)); }

// The rows of the "More" sheet, by what each opens.
enum class MoreRow { rename, settings, renew, sharing, leave, transfer, danger };

}  // namespace

// The order of the tests decides: a hold for setup ends the action, an expired phone leads to its
// subscription, a running one is marked used and opened. What is left, such as offline or
// suspended, goes to startPhone.
void DeviceDetailScreen::primaryAction() {
    const RozorOdive* shown = phone();
    if (!shown || holdForSetup(this, shown)) return;
    AppState& state = AppScope::read(this);
    if (shown->status == DeviceStatus::expired) {
        detach(pushScreen(this, new SubscriptionScreen(phoneId_)), actionsArea);
    } else if (phoneRuns(*shown)) {
        state.phones().markUsed(phoneId_);
        detach(openPhone(this, phoneId_), actionsArea);
    } else {
        startPhone(this, state, *shown);
    }
}

void DeviceDetailScreen::rename() { detach(showRenameDeviceSheet(this, phoneId_), actionsArea); }

void DeviceDetailScreen::restart() {
    if (const RozorOdive* shown = phone()) detach(confirmRestart(this, AppScope::read(this), *shown), actionsArea);
}

void DeviceDetailScreen::powerOff() {
    if (const RozorOdive* shown = phone()) detach(confirmPowerOff(this, AppScope::read(this), *shown), actionsArea);
}

void DeviceDetailScreen::report() { detach(reportDeviceProblem(this, phoneId_), actionsArea); }

void DeviceDetailScreen::leave() { detach(leaveSharedDevice(this, phoneId_), actionsArea); }

// Gives the tiles in display order and stores in proxyAt, which must not be null, the place where
// actionGrid inserts the proxy tile. A shared phone gets just Install APK, Files and Settings; the
// tiles in between need an own phone.
QList<GridAction::Spec> DeviceDetailScreen::gridSpecs(const RozorOdive& phone, qsizetype* proxyAt) {
    const AppState& state = AppScope::read(this);
    const QString id = phoneId_;
    const bool own = !phone.sharedFrom;
    // Each action reaches the page through its lifetime: a tile may outlive a rebuild by a turn.
    const auto push = [this](std::function<QWidget*()> make) {
        // The page is made by the tap and not with the spec, so a rebuild creates no screens that
        // nobody opens.
        return life_.guard([this, make] { detach(pushScreen(this, make()), actionsArea); });
    };
    const auto open = [this](std::function<QCoro::Task<>(QWidget*)> show) {
        return life_.guard([this, show] { detach(show(this), actionsArea); });
    };

    QList<GridAction::Spec> specs;
    // While the phone is not running the tile carries a reason, and a tap on it in that state goes
    // to offerStart instead of the install sheet.
    specs.append({.icon = &AppIcons::install,
                  .label = QStringLiteral("Install APK"),
                  .onTap = open([id](QWidget* context) { return showInstallApkSheet(context, id); }),
                  .reason = phoneRuns(phone) ? QString() : QStringLiteral("Start the phone first"),
                  .onDisabledTap = life_.guard([this] { offerStart(); })});
    specs.append({.icon = &AppIcons::folder,
                  .label = QStringLiteral("Files"),
                  .onTap = open([id](QWidget* context) { return openFiles(context, id); })});
    // Root that is already enabled keeps its tile even when the plan does not offer it, so the
    // sheet that governs it stays within reach.
    if (own && (phone.plan.rootAvailable || phone.rootEnabled)) {
        specs.append({.icon = &AppIcons::key,
                      .label = QStringLiteral("Root"),
                      .onTap = open([id](QWidget* context) { return showRootAccessSheet(context, id); }),
                      .value = phone.rootEnabled ? QStringLiteral("On") : QStringLiteral("Off"),
                      .valueColor = phone.rootEnabled ? std::optional<ColorRef>(&AppColors::accent) : std::nullopt});
    }
    *proxyAt = specs.size();
    // By now there are two tiles, or three with Root, so proxyAt is 2 or 3: the proxy tile comes
    // directly before Renew.
    if (own) {
        const bool expired = phone.status == DeviceStatus::expired;
        specs.append({.icon = &AppIcons::calendar,
                      .label = QStringLiteral("Renew"),
                      .onTap = push([id] { return new SubscriptionScreen(id); }),
                      .value = expired ? QStringLiteral("Expired") : QString::number(phone.daysLeft) + QStringLiteral(" days"),
                      .valueColor = expired ? std::optional<ColorRef>(&AppColors::error) : std::nullopt});
        if (state.sharing().sharingAvailable()) {
            specs.append({.icon = &AppIcons::people,
                          .label = QStringLiteral("Sharing"),
                          .onTap = push([id] { return new SharingScreen(id); }),
                          .value = sharingValue(phone.shareCount),
                          .valueColor = phone.shareCount != 0 ? std::optional<ColorRef>(&AppColors::accent) : std::nullopt});
        }
        const bool offered = state.sharing().outgoingOffer(id).has_value();
        specs.append({.icon = &AppIcons::swap,
                      .label = QStringLiteral("Transfer"),
                      .onTap = open([id](QWidget* context) { return openTransferSheet(context, id); }),
                      .value = offered ? std::optional<QString>(QStringLiteral("Offered")) : std::nullopt,
                      .valueColor = offered ? std::optional<ColorRef>(&AppColors::warning) : std::nullopt});
    }
    specs.append({.icon = &AppIcons::settings,
                  .label = QStringLiteral("Settings"),
                  .onTap = open([id](QWidget* context) { return showDeviceSettings(context, id); })});
    return specs;
}

// The labels in order, without the proxy tile. As showInGrid can neither add nor remove a tile, a
// difference in this list, such as Root appearing, is beyond what it can bring up to date.
QStringList DeviceDetailScreen::gridShape(const QList<GridAction::Spec>& specs) {
    QStringList labels;
    for (const GridAction::Spec& spec : specs) labels << spec.label;
    return labels;
}

QWidget* DeviceDetailScreen::actionGrid(const QList<GridAction::Spec>& specs, qsizetype proxyAt, bool own) {
    QList<QWidget*> tiles;
    for (const auto& spec : specs) tiles << new GridAction(spec);
    if (own) {
        // The proxy tile is made on first use and placed again in later grids, while the
        // GridAction tiles are new each time. proxyAt has to come from the same gridSpecs call as
        // specs, or the tile lands in the wrong place.
        if (!proxyTile_) proxyTile_ = new ProxyTile(phoneId_);
        tiles.insert(proxyAt, proxyTile_);
    }
    auto* cells = new detail::TileGrid(tileColumns);
    cells->setTiles(tiles);
    auto* grid = new QWidget;
    auto* layout = new QVBoxLayout(grid);
    layout->setContentsMargins(0, tilesTop, 0, 0);
    layout->addWidget(cells);
    // Caps the grid at four cells of gridCell each, so that a wide page does not pull the tiles
    // apart.
    grid->setMaximumWidth(tileColumns * gridCell);
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return grid;
}

// Tiles are found by label, so labels have to be unique within the grid; a spec without a tile is
// passed over. Only value and reason are renewed. The tap handlers stay from construction, which
// works because they hold the phone's id and not its record.
void DeviceDetailScreen::showInGrid(const QList<GridAction::Spec>& specs) {
    const QList<GridAction*> tiles = grid_->findChildren<GridAction*>();
    for (const GridAction::Spec& spec : specs)
        for (GridAction* tile : tiles)
            if (tile->label() == spec.label) {
                tile->setValue(spec.value, spec.valueColor);
                tile->setReason(spec.reason);
            }
}

void DeviceDetailScreen::offerStart() {
    const RozorOdive* shown = phone();
    if (!shown) return;
    // A copy, so that the steps below do not depend on a pointer into the phones state.
    const RozorOdive copy = *shown;
    AppState& state = AppScope::read(this);
    const auto reason = suspendedFor(copy);
    // These cases leave before a start is offered. An expired phone, or one suspended with
    // dunningExhausted, goes straight to its subscription page, while walletOwing gets an
    // explanation instead.
    if (copy.status == DeviceStatus::expired || reason == SuspensionReason::dunningExhausted) {
        detach(pushScreen(this, new SubscriptionScreen(phoneId_)), actionsArea);
        return;
    }
    if (reason == SuspensionReason::walletOwing) {
        detach(explainNotPaid(this, state, copy), actionsArea);
        return;
    }
    // A phone already on its way to another status is not offered a start. The toast names that
    // status, in lower case because it ends a sentence.
    if (copy.status.isTransitional()) {
        ToastOptions options;
        options.icon = &AppIcons::info;
        options.accent = ColorRef(&AppColors::accent);
        Toast::show(this, copy.name + QStringLiteral(" is ") + copy.status.label().toLower(), options);
        return;
    }
    ConfirmationOptions options;
    options.icon = &AppIcons::power;
    life_.start(showConfirmationSheet(this, QStringLiteral("Start phone"), QStringLiteral("Installing an APK needs the phone running."),
                                      QStringLiteral("Start ") + copy.name + QStringLiteral("?"), options),
                actionsArea, [this, &state, id = copy.id](bool confirmed) {
                    // The phone may have gone while the sheet was open, so it is looked up again
                    // by id, after the tests for the answer and for the page.
                    if (!confirmed || !Navigator::holds(this) || !state.phones().deviceOrNull(id)) return;
                    state.phones().start(id);
                });
}

void DeviceDetailScreen::showMore() {
    const RozorOdive* shown = phone();
    if (!shown) return;
    const AppState& state = AppScope::read(this);
    const bool own = !shown->sharedFrom;
    struct Row {
        MoreRow key;
        QString label;
        const IconSpec* icon;
        bool danger = false;
        QString value{};
    };
    // An own phone gets up to six rows, with Sharing depending on whether it is available. A
    // shared one gets two: settings and leave.
    QList<Row> rows;
    if (own) rows.append({MoreRow::rename, QStringLiteral("Rename device"), &AppIcons::edit});
    rows.append({MoreRow::settings, QStringLiteral("Device settings"), &AppIcons::settings});
    if (own) rows.append({MoreRow::renew, QStringLiteral("Renew"), &AppIcons::calendar});
    if (own && state.sharing().sharingAvailable()) rows.append({MoreRow::sharing, QStringLiteral("Sharing"), &AppIcons::people});
    if (!own) rows.append({MoreRow::leave, QStringLiteral("Leave this phone"), &AppIcons::signOut, true});
    if (own) {
        rows.append({MoreRow::transfer, QStringLiteral("Transfer ownership"), &AppIcons::swap, false,
                     state.sharing().outgoingOffer(phoneId_) ? QStringLiteral("Offered") : QString()});
        rows.append({MoreRow::danger, QStringLiteral("Reset & delete"), &AppIcons::trash, true});
    }
    const QString title = shown->name;
    // Rows and title are captured by value, because the builder may run after showMore has
    // returned and must not reach back into its locals or the phone's record.
    const AppSheetRoute::Builder build = [rows, title](QWidget* scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* heading = new QWidget;
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(0, 0, moreCloseRoom, 0);   // the sheet's close button sits there
        headingRow->addWidget(new StyledText(title, [] { return AppText::titleXs().withWeight(600); }), 1);
        layout->addWidget(heading);
        layout->addSpacing(moreTitleSpace);
        QList<QWidget*> views;
        for (const Row& row : rows) {
            SettingsRow::Options options;
            options.label = row.label;
            options.icon = row.icon;
            options.value = row.value;
            options.chevron = true;
            if (row.danger) options.labelColor = ColorRef(&AppColors::error);
            const int key = int(row.key);
            // The route is looked up on the tap, since column has no parent yet while the rows are
            // being made. The row closes the sheet with its key as the result and starts nothing
            // itself; the action follows in moreChosen.
            options.onTap = [column, key] {
                if (ModalRoute* route = ModalRoute::of(column)) route->close(key);
            };
            auto* view = new SettingsRow(options);
            view->setMinimumHeight(Density::row);   // the sheet is as tall as its rows ask
            views << view;
        }
        layout->addWidget(new SettingsGroup(views));
        auto* sheet = new QWidget(scope);
        sheet->setAccessibleName(title);
        auto* outer = new QVBoxLayout(sheet);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(column, AppSheet::listPadding(), sheet));
        return sheet;
    };
    // The answer arrives after this call has returned and moreChosen works on the page, so it is
    // delivered through life_.
    life_.start(moreSheet(this, build), actionsArea, [this](const QVariant& chosen) { moreChosen(chosen); });
}

void DeviceDetailScreen::moreChosen(const QVariant& chosen) {
    // An invalid variant means that no row was chosen. It has to be ruled out before the cast:
    // toInt would turn it into 0, which is MoreRow::rename, and a dismissed sheet would open the
    // rename sheet.
    if (!chosen.isValid() || !Navigator::holds(this)) return;
    const QString id = phoneId_;
    // The integer is the one a row made from its MoreRow, so the cast back gives a listed value.
    // There is no default, which lets the compiler warn when a row is added to the enum without a
    // case here.
    switch (MoreRow(chosen.toInt())) {
    case MoreRow::rename: rename(); break;
    case MoreRow::settings: detach(showDeviceSettings(this, id), actionsArea); break;
    case MoreRow::renew: detach(pushScreen(this, new SubscriptionScreen(id)), actionsArea); break;
    case MoreRow::sharing: detach(pushScreen(this, new SharingScreen(id)), actionsArea); break;
    case MoreRow::leave: leave(); break;
    case MoreRow::transfer: detach(openTransferSheet(this, id), actionsArea); break;
    case MoreRow::danger: detach(showDangerZone(this, id), actionsArea); break;
    }
}
