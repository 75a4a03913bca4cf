/*
 * Builds two rows of a phone's settings that get their values in different ways. The restart row
 * holds no copy of the schedule: rebuild() reads it from the phone record at each state change,
 * and set() sends a new one to the service and rebuilds around the save. The proxy row listens to
 * no state; load() asks for the proxy, keeps the answer and writes it into the row. Requests run
 * through a ScreenAction, and the callbacks given to child widgets are guarded by life_.
 */
#include "phones/device_settings_rows.h"

#include "api/api_exception.h"
#include "phones/device_proxy_screen.h"
#include "phones/phone_actions.h"
#include "phones/restart_schedule_sheet.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/proxies_area.h"
#include "state/stream_settings_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/density.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_switch.h"
#include "widgets/bare_layout.h"
#include "widgets/keyed_slot.h"
#include "widgets/page_opening.h"
#include "widgets/settings_row.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QHash>

namespace {

const QString rowsArea = QStringLiteral("phones[settings]");
constexpr qreal editBox = 30;
constexpr qreal editIcon = 14;
constexpr qreal editRadius = 8;

// The schedule each phone had before its switch last turned it off, for this run only.
QHash<QString, RestartSchedule>& previous() {
    // One table shared by the rows of this program run, so a schedule outlives the page whose
    // switch turned it off.
    static QHash<QString, RestartSchedule> kept;
    return kept;
}

}  // namespace

RestartSwitchRow::RestartSwitchRow(QString deviceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), slot_(new KeyedSlot), saving_(rowsArea) {
    bareColumn(this)->addWidget(slot_);
    // Nothing is built before the first show: row_ and switch_ stay null until a rebuild() finds
    // the phone, so a caller of onSwitch() must expect null.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::streamSettings | StatePart::proxies, [this] { rebuild(); });
        rebuild();
    });
}

// The slot is keyed only by whether there is a schedule. A change from one time to another keeps
// the key, so whatever can differ under the same key is set after place() and not in the factory.
void RestartSwitchRow::rebuild() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    // A phone that is no longer known leaves the row as it was last drawn.
    if (!phone) return;
    const std::optional<RestartSchedule>& schedule = phone->restartSchedule;
    const QString summary = schedule ? restartScheduleSummary(*schedule) : QString();
    // Read before place(), whose factory may point switch_ at a new widget that has never had the
    // focus.
    const bool hadFocus = switch_ && switch_->hasFocus();
    // With a schedule the row opens it and shows the pencil; without one it holds the switch alone.
    slot_->place(schedule ? QStringLiteral("on") : QStringLiteral("off"), [this, on = schedule.has_value()] {
        const auto openSheet = life_.guard([this] { detach(showRestartScheduleSheet(this, deviceId_), rowsArea); });
        auto* trailing = new QWidget;
        auto* controls = new QHBoxLayout(trailing);
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(8);
        if (on) controls->addWidget(new AppIconButton(AppIcons::edit, openSheet, editLabel, editBox, editIcon, editRadius));
        switch_ = new AppSwitch(on, life_.guard([this](bool value) { set(value); }), label);
        controls->addWidget(switch_);

        SettingsRow::Options options;
        options.label = label;
        options.icon = &AppIcons::restart;
        options.trailing = trailing;
        options.compound = true;
        if (on) options.onTap = openSheet;
        row_ = new SettingsRow(options);
        return row_;
    });
    row_->setStatus(schedule ? restartScheduleSummary(*schedule) : QString());
    // The switch follows the record and not the last tap, so after a failed save it goes back to
    // what the phone still has.
    switch_->setValue(schedule.has_value());
    switch_->setEnabled(!saving_.busy());
    if (hadFocus) switch_->setFocus(Qt::OtherFocusReason);
}

// Turning off sends an empty schedule. Turning on sends the kept one: a phone set to 04:15 and
// switched off gets 04:15 again with the same days and time zone offset, but no next run.
void RestartSwitchRow::set(bool on) {
    if (saving_.busy()) return;
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    if (!phone) return;
    // Kept before the request, because the record loses the schedule once it is turned off. A
    // phone without one leaves its earlier entry alone, which is what turning on looks up.
    if (phone->restartSchedule) previous().insert(deviceId_, *phone->restartSchedule);
    std::optional<RestartSchedule> schedule;
    if (on) {
        const auto kept = previous().constFind(deviceId_);
        // The next run is worked out afresh.
        schedule = kept != previous().cend()
                       ? RestartSchedule(kept->time(), kept->days(), kept->timezoneOffsetMinutes(), std::nullopt, kept->lastAt())
                       : RestartSchedule(QStringLiteral("03:30"));
    }
    // The id and the schedule are copied into the request, which may still need them after set()
    // has returned.
    saving_.start([&state, id = deviceId_, schedule] { return state.streamSettings().setRestartSchedule(id, schedule); },
                  [this] { rebuild(); },
                  [this](const ActionFailure& failure) {
                      // What is not the service's refusal is logged, with nothing to tell the user.
                      if (failure.refusal) {
                          ToastOptions options;
                          options.icon = &AppIcons::exclaim;
                          options.accent = ColorRef(&AppColors::warning);
                          Toast::show(this, QStringLiteral("Couldn't save: ") + failure.refusal->message(), options);
                      }
                      rebuild();
                  });
    // Comes after start() so that busy() is seen and the switch is disabled until one of the
    // callbacks rebuilds.
    rebuild();
}

ProxyRow::ProxyRow(QString deviceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), loading_(rowsArea) {
    SettingsRow::Options options;
    options.label = QStringLiteral("Proxy");
    options.icon = &AppIcons::shield;
    options.chevron = true;
    options.onTap = life_.guard([this] { open(); });
    row_ = new SettingsRow(options);
    bareColumn(this)->addWidget(row_);
    // A row's own minimum does not reach the group through this holder: it is held here.
    setMinimumHeight(Density::row);
    // A page closed before its first frame asks for nothing.
    afterNextFrame(this, life_.guard([this] {
        if (isVisible()) load();
    }));
}

// Empty means not read yet, while a phone read without a proxy, or with a disabled one, says
// "Off". An enabled proxy without a name shows its host.
QString ProxyRow::valueText() const {
    if (!loaded_) return {};
    if (!proxy_ || !proxy_->enabled) return QStringLiteral("Off");
    return proxy_->name.isEmpty() ? proxy_->host : proxy_->name;
}

// A failed read touches neither proxy_ nor loaded_, so a value from an earlier read stays on show.
void ProxyRow::load() {
    // Only the latest of overlapping reads counts.
    const quint64 read = ++reads_;
    loading_.start([&proxies = AppScope::read(this).proxies(), id = deviceId_] { return proxies.loadProxy(id); },
                   [this, read](std::optional<DeviceProxy> proxy) {
                       // If read 1 answers after read 2 was started, 1 no longer equals reads_ and
                       // its older answer is dropped.
                       if (reads_ != read) return;
                       proxy_ = std::move(proxy);
                       loaded_ = true;
                       rebuild();
                   },
                   // A service without proxies, or a refusal: the row stays without a value.
                   [](const ActionFailure&) {});
}

void ProxyRow::open() {
    // The page's result is ignored: the proxy is read again however the page was left.
    life_.start(pushScreen(this, new DeviceProxyScreen(deviceId_)), rowsArea, [this](const QVariant&) { load(); });
}

void ProxyRow::rebuild() { row_->setValue(valueText()); }
