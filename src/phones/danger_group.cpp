/*
 * Builds three rows of irreversible actions for one phone and carries each out after a
 * confirmation. On the first show, and again when the session or the phones change, rebuild reads
 * the phone's record and derives which rows are enabled and what text they carry. A tap reads the
 * record once more, then goes through askReset to reset, or into the free coroutine deletePhone.
 * Both paths test after a wait that the view is still held before they touch it, since the page
 * may close meanwhile.
 */
#include "phones/danger_group.h"

#include "api/api_exception.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/toast.h"

#include <QPointer>

#include <optional>

namespace {

const QString dangerArea = QStringLiteral("reset & delete");

struct DangerRowSpec {
    QString title;
    QString description;
    const IconSpec* icon;
    bool enabled;
    QString reason;   // shown instead of the description while disabled; may be empty
    std::function<void()> onTap;
};

// A disabled row has neither chevron nor tap: it is made again when that changes.
SettingsRow* dangerRowView(const DangerRowSpec& row) {
    SettingsRow::Options options;
    options.label = row.title;
    options.icon = row.icon;
    options.labelColor = row.enabled ? ColorRef(&AppColors::error) : ColorRef(&AppColors::textMuted);
    options.chevron = row.enabled;
    if (row.enabled) options.onTap = row.onTap;
    return new SettingsRow(options);
}

bool dangerViewHeld(const QPointer<QWidget>& view) { return Navigator::holds(view); }

}  // namespace

DangerGroup::DangerGroup(QString deviceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), resetAction_(dangerArea) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    slot_ = new KeyedSlot;
    bareColumn(this)->addWidget(slot_);
    // The widget can be constructed without a parent, as the danger zone page does it, so the
    // app's state is looked up on the first show and not here. The direct call to rebuild fills
    // the group without waiting for a change.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

void DangerGroup::rebuild() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    // Only the slot is hidden, not this widget: it is the context of a running deletePhone, and
    // the record may vanish before that coroutine goes on.
    slot_->setVisible(phone != nullptr);
    if (!phone) return;
    const bool own = !phone->sharedFrom;
    const DeviceStatus status = phone->status;
    const QString notOwner = QStringLiteral("Only the owner can reset this phone.");
    // A tap reads the phone as it is then: the rows outlive renames.
    const auto now = [this] {
        // Returned as a copy, so that the sheet and the request which follow do not hang on a
        // pointer into the phones state. When the phone has gone this is nullopt, and the tap does
        // nothing.
        const RozorOdive* latest = AppScope::read(this).phones().deviceOrNull(deviceId_);
        return latest ? std::optional<RozorOdive>(*latest) : std::nullopt;
    };
    // The order matters: it fixes the digits of the key below, and the last loop pairs rows with
    // rows_ by index. The soft reset needs the phone online, the factory reset also takes offline,
    // and delete is held back just while provisioning.
    const QList<DangerRowSpec> rows = {
        {resetTitle, QStringLiteral("Clears app data. Apps and files stay."), &AppIcons::restart, own && status == DeviceStatus::online,
         own ? QStringLiteral("Available while the phone is online.") : notOwner,
         [this, now] {
             if (const auto phone = now()) askReset(*phone, ResetMode::soft);
         }},
        {factoryTitle, QStringLiteral("Erases everything and reinstalls Android."), &AppIcons::phoneReset,
         own && (status == DeviceStatus::online || status == DeviceStatus::offline),
         own ? QStringLiteral("Available while the phone is online or off.") : notOwner,
         [this, now] {
             if (const auto phone = now()) askReset(*phone, ResetMode::factory);
         }},
        {deleteTitle, QStringLiteral("Ends the subscription and erases it for good."), &AppIcons::trash,
         status != DeviceStatus::provisioning, QStringLiteral("Available once setup finishes."),
         [this, now] {
             if (const auto phone = now()) detach(deletePhone(this, AppScope::read(this), *phone), dangerArea);
         }},
    };
    // One digit per row, 1 for enabled: an own phone gives 111 online, 011 offline and 000 while
    // provisioning. The slot is keyed by this, so a change that leaves the digits alone, such as a
    // rename, does not call for new rows.
    QString key;
    for (const DangerRowSpec& row : rows) key += row.enabled ? u'1' : u'0';
    // The builder takes rows by reference, so it has to run within this call and must not be kept:
    // the list ends with rebuild.
    slot_->place(key, [this, &rows] {
        // Emptied first, so that rows_ holds just the views of the group being made and its
        // indexes match the specs.
        rows_.clear();
        QList<QWidget*> views;
        for (const DangerRowSpec& row : rows) {
            rows_ << dangerRowView(row);
            views << rows_.last();
        }
        return new SettingsGroup(views);
    });
    // The texts are set on each rebuild, because they can differ under the same key: an own phone
    // that is suspended and a shared one that is online both give 001, but their reset rows state
    // different reasons.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DangerRowSpec& row = rows[i];
        rows_[i]->setStatus(row.enabled || row.reason.isEmpty() ? row.description : row.reason);
    }
}

void DangerGroup::askReset(const RozorOdive& phone, ResetMode mode) {
    ConfirmationOptions options;
    options.destructive = true;
    QString confirmLabel;
    QString message;
    QString title;
    if (mode == ResetMode::soft) {
        options.icon = &AppIcons::restart;
        options.note = QStringLiteral("The phone stays on while it resets.");
        confirmLabel = QStringLiteral("Reset device");
        message = QStringLiteral("Every app loses its data, its permissions and its Android/data folder. Installed apps and the rest "
                                 "of your files stay.");
        title = QStringLiteral("Reset ") + phone.name + QStringLiteral("?");
    } else {
        options.icon = &AppIcons::exclaim;
        options.typeToConfirm = phone.name;
        confirmLabel = QStringLiteral("Erase and reinstall");
        message = QStringLiteral(
            "Every app, file and setting on this cloud phone is erased and Android is reinstalled. This can't be undone.");
        title = QStringLiteral("Factory reset ") + phone.name + QStringLiteral("?");
    }
    // The answer comes later, so phone and mode are captured by value. Running it through life_
    // ties the callback to this widget, and the holds test covers a widget that still exists but
    // is no longer held by a navigator.
    life_.start(showConfirmationSheet(this, confirmLabel, message, title, options), dangerArea, [this, phone, mode](bool confirmed) {
        if (confirmed && Navigator::holds(this)) reset(phone, mode);
    });
}

void DangerGroup::reset(const RozorOdive& phone, ResetMode mode) {
    // The request captures the id and the phones state, not this widget, so it does not depend on
    // the view staying open. The state is held by reference and must outlive the request.
    resetAction_.start(
        [&phones = AppScope::read(this).phones(), id = phone.id, mode] { return phones.resetDevice(id, mode); },
        [this, name = phone.name](ResetMode started) {
            if (!Navigator::holds(this)) return;
            ToastOptions options;
            options.icon = &AppIcons::restart;
            options.accent = ColorRef(&AppColors::accent);
            // The wording follows the mode handed back by the action, not the one asked for.
            Toast::show(this,
                        (started == ResetMode::soft ? QStringLiteral("Reset started on ") : QStringLiteral("Factory reset started on ")) +
                            name,
                        options);
        },
        [this](const ActionFailure& failure) {
            // Only the service's refusal is told; anything else is the log's.
            if (!failure.refusal || !Navigator::holds(this)) return;
            const bool duplicate = failure.refusal && failure.refusal->isDuplicateAction();
            Toast::show(this, duplicate ? QStringLiteral("A reset or restart is already running on this phone") : failure.message,
                        ToastOptions::failure());
        });
}

// The phone is taken by value, so the copy lives in the coroutine across its waits. The context
// may be destroyed during any of them and is therefore watched through a QPointer; state is a
// reference and has to outlive the coroutine.
QCoro::Task<> deletePhone(QWidget* context, AppState& state, RozorOdive phone) {
    const QPointer<QWidget> view(context);
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::trash;
    options.typeToConfirm = phone.name;
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Delete permanently"),
        QStringLiteral("\u201C") + phone.name +
            QStringLiteral("\u201D and all of its data will be permanently erased. This can't be undone.\n\nTime left on its "
                           "subscription is not refunded by deleting. To get it back on your balance, ask support to end the "
                           "phone instead."),
        QStringLiteral("Delete this cloud phone?"), options);
    if (!confirmed || !dangerViewHeld(view)) co_return;

    // Kept before the wait: the view may be gone once the phone is, and the toast outlives it.
    const QString name = phone.name;
    // A panel's own stack is only the panel: what leaves is the stack under it.
    const QPointer<Navigator> navigator = SidePanel::of(view) ? SidePanel::underneath(view) : Navigator::of(view);
    const Navigator* root = Navigator::rootOf(view);
    const QPointer<OverlayLayer> overlay = root ? root->overlay() : nullptr;
    // C++ does not allow co_await inside a catch handler, and one of the answers below opens a
    // sheet and waits for it. So the error is kept here and told after the block. An exception of
    // another type leaves the coroutine for its awaiter.
    std::optional<ApiException> failure;
    try {
        co_await state.phones().deleteDevice(phone.id);
    } catch (const ApiException& error) {
        failure = error;
    }
    if (!dangerViewHeld(view)) co_return;
    if (failure) {
        // The row is off while the phone is provisioning, but the service can still refuse for
        // that cause if its state is ahead of the local record. The explanation is too long for a
        // toast, so it gets a sheet.
        if (failure->isProvisioningInProgress()) {
            ConfirmationOptions notice;
            notice.icon = &AppIcons::clock;
            (void)co_await showConfirmationSheet(
                view, QStringLiteral("OK"),
                QStringLiteral("This cloud phone can't be deleted while it is being set up. If setup can't finish, the device is "
                               "removed and refunded automatically; otherwise come back once it is ready."),
                QStringLiteral("Setup is still running"), notice);
        } else {
            Toast::show(view, failure->message(), ToastOptions::failure());
        }
        co_return;
    }
    // Read before popping, which may take the view along.
    const bool inPanel = SidePanel::of(view);
    // A side panel lies over the shell, not in it.
    const QPointer<AppShell> shell = AppShell::of(view) ? AppShell::of(view) : AppShell::live();
    // Closing the panel or popping the stack may destroy the view, so it is not used after this
    // line. What follows relies on the name and on pointers found beforehand; navigator and shell
    // are tested, as each reads null once its object has gone.
    if (inPanel) SidePanel::close(view);
    if (navigator) navigator->popToFirst();
    if (shell) shell->select(ShellTab::devices);
    ToastOptions done;
    done.icon = &AppIcons::trash;
    done.accent = ColorRef(&AppColors::textSecondary);
    Toast::showIn(overlay, name + QStringLiteral(" deleted"), done);
}
