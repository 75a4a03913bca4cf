/*
 * Builds the sheet that edits one phone's restart schedule. The constructor lays out the widgets
 * around a default schedule, and the first show replaces that with the phone's stored one, if it
 * has one. Input goes through setOn(), toggleDay() and setTime(), which change on_, working_ and
 * noDays_ and then call refresh(), where this state is copied into the widgets. save() sends the
 * working copy, or no schedule when the switch is off, and closes the route on success; a failure
 * leaves the sheet open for another try.
 */
#include "phones/restart_schedule_sheet.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "util/clock.h"
#include "util/clock_format.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_switch.h"
#include "widgets/fact_line.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/time_wheel_sheet.h"
#include "widgets/toast.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString sheetArea = QStringLiteral("phones[restart schedule]");
// The three day tables start on Monday and are indexed with day - 1, matching Qt's dayOfWeek(),
// where Monday is 1 and Sunday is 7.
constexpr const char* shortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* fullDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* dayLetters[] = {"M", "T", "W", "T", "F", "S", "S"};
constexpr qreal dayDiameter = 38;
constexpr qreal dayPressed = 0.92;
constexpr std::chrono::milliseconds dayFade{200};
constexpr int textGap = 4;
constexpr int sectionGap = 14;
constexpr int factGap = 8;
constexpr int buttonGap = 18;
constexpr qreal buttonHeight = 52;
constexpr qreal buttonRadius = 16;

// Linear blend of each channel, alpha included: t = 0 gives from, t = 1 gives to, and a channel
// going from 0.2 to 0.6 is 0.3 at t = 0.25.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

}  // namespace

namespace restart {

// One week day as a round toggle: filled with the accent while chosen.
class DayToggle final : public PressScale {
public:
    // day must be 1 to 7, because it indexes the name tables unchecked. The tap only reports to
    // the sheet; the toggle changes its look when refresh() calls setChosen().
    DayToggle(int day, std::function<void()> tap)
        : PressScale(dayPressed), day_(day), fill_(new Tween(0, dayFade, Curves::easeOutCubic(), this)) {
        setTapAction(std::move(tap));
        // The painted letters repeat (T and S each stand for two days), so the full name is what
        // tells the toggles apart for a screen reader.
        setSemanticLabel(QLatin1String(fullDays[day - 1]));
        setAccessibleName(QLatin1String(fullDays[day - 1]));
        setFocusRadius(dayDiameter / 2);
        connect(fill_, &Tween::changed, this, [this] { update(); });
    }
    void setChosen(bool chosen) {
        // known_ is false until the first call, which therefore goes through even when it matches
        // the default of chosen_. That first state is set without animation; later changes animate
        // only while the toggle is visible.
        if (chosen_ == chosen && known_) return;
        chosen_ = chosen;
        fill_->animateTo(chosen ? 1 : 0, known_ && isVisible());
        known_ = true;
        setSelected(chosen);
    }
    bool chosen() const { return chosen_; }

protected:
    QSize faceSizeHint() const override { return {int(dayDiameter), int(dayDiameter)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const qreal t = fill_->value();
        const QRectF circle(face.center() - QPointF(dayDiameter / 2, dayDiameter / 2), QSizeF(dayDiameter, dayDiameter));
        painter.setRenderHint(QPainter::Antialiasing);
        // Border, fill and letter all follow the same t, so they change together. The outline
        // fades into the accent and is dropped once the fill is complete.
        painter.setPen(t < 1 ? QPen(mix(AppColors::border(), AppColors::accent(), t), 1) : Qt::NoPen);
        painter.setBrush(mix(AppColors::surface1(), AppColors::accent(), t));
        // Moving the edge in by half the pen width keeps the 1-pixel outline inside the 38-pixel
        // circle instead of being cut off at the face's edge.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        AppText::labelStrong()
            .withColor(mix(AppColors::textSecondary(), AppColors::onAccent(), t))
            .drawLine(painter, circle, QLatin1String(dayLetters[day_ - 1]), Qt::AlignCenter);
    }

private:
    int day_;
    bool chosen_ = false;
    bool known_ = false;
    Tween* fill_;
};

}  // namespace restart

// The sign is taken from the offset and the digits from its absolute value, so division and
// remainder need no care for negatives. 330 gives 5 and 30, so "UTC+5:30"; -300 gives 5 and 0, and
// the minutes are left out.
QString RestartScheduleSheet::zoneLabel(int offsetMinutes) {
    const int whole = std::abs(offsetMinutes);
    QString text = QStringLiteral("UTC") + (offsetMinutes < 0 ? QChar(0x2212) : QChar(u'+')) + QString::number(whole / 60);
    if (whole % 60 != 0) text += QStringLiteral(":%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QString RestartScheduleSheet::whenLabel(const QDateTime& time, const QDateTime& now) {
    const QDateTime local = time.toLocalTime();
    // Counts calendar dates in local time, not spans of 24 hours: at 23:50, a restart at 00:10 is
    // 20 minutes away and still "tomorrow".
    const qint64 days = now.toLocalTime().date().daysTo(local.date());
    QString day;
    if (days == 0) day = QStringLiteral("today");
    else if (days == 1) day = QStringLiteral("tomorrow");
    else if (days == -1) day = QStringLiteral("yesterday");
    else day = QLatin1String(shortDays[std::clamp(local.date().dayOfWeek(), 1, 7) - 1]);
    return day + QStringLiteral(" at ") + ClockFormat::text(local.time().hour(), local.time().minute());
}

RestartScheduleSheet::RestartScheduleSheet(const QString& deviceId, QWidget* opener, QWidget* parent)
    : QWidget(parent),
      deviceId_(deviceId),
      opener_(opener),
      on_(false),
      working_(QStringLiteral("03:30"), {}, localOffset()),
      saving_(sheetArea, {.busyAfterSuccess = true}) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(textGap);
    layout->addWidget(new StyledText(QStringLiteral("A restart at a set time clears what a long run leaves behind. The phone "
                                                    "comes back on its own."),
                                     [] { return AppText::bodyXs().withColor(&AppColors::textSecondary); }, true));
    layout->addSpacing(sectionGap);

    // Widgets are created before the refresh() at the end of the constructor, which uses the
    // switch, the day toggles, the wording, both slots and the button without null checks.
    switch_ = new AppSwitch(on_, [this](bool value) { setOn(value); }, switchLabel);
    SettingsRow::Options switchRow;
    switchRow.label = switchLabel;
    switchRow.trailing = switch_;
    auto* toggleRow = new SettingsRow(switchRow);
    toggleRow->setMinimumHeight(Density::row);
    auto* timeHolder = new QWidget;
    timeSlot_ = new QVBoxLayout(timeHolder);
    timeSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsGroup({toggleRow, timeHolder}));

    daysBlock_ = new QWidget;
    auto* days = new QVBoxLayout(daysBlock_);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(0);
    days->addWidget(new SectionLabel(QStringLiteral("Days")));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (int day = 1; day <= 7; ++day) {
        // Stretches go only between toggles, six in all, so the first and last sit at the row's
        // edges and spare width is shared evenly.
        if (day > 1) row->addStretch(1);
        days_[day - 1] = new restart::DayToggle(day, [this, day] { toggleDay(day); });
        row->addWidget(days_[day - 1]);
    }
    days->addLayout(row);
    days->addSpacing(factGap);
    // The colour is worked out from noDays_ when the style is asked for, so one text widget serves
    // both as the summary of the days and as the warning.
    wording_ = new StyledText({}, [this] {
        return AppText::bodySm().withColor(noDays_ ? &AppColors::warning : &AppColors::textMuted);
    }, true);
    days->addWidget(wording_);
    days->addSpacing(factGap);
    factsSlot_ = new QVBoxLayout;
    factsSlot_->setContentsMargins(0, 0, 0, 0);
    days->addLayout(factsSlot_);
    layout->addWidget(daysBlock_);
    layout->addSpacing(buttonGap);

    button_ = new PrimaryButton(QStringLiteral("Save"), [this] { save(); });
    button_->setButtonHeight(buttonHeight);
    button_->setRadius(buttonRadius);
    layout->addWidget(button_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
    refresh();
    // The sheet is made before its route reaches the window, and so the state: the phone's
    // schedule is read when it is first shown.
    AppScope::onFirstShow(this, [this] {
        // When the phone is not in the list or has no schedule, current_ stays empty: the switch
        // is off, and turning it on offers the default of 03:30 every day.
        if (const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_)) current_ = phone->restartSchedule;
        on_ = current_.has_value();
        if (current_) working_ = *current_;
        refresh();
    });
}

QDateTime RestartScheduleSheet::now() const { return Clock::current().now().toLocalTime(); }

// offsetFromUtc() is in seconds, so 19800 becomes 330 minutes. It is the offset in force at this
// moment and can change with daylight saving.
int RestartScheduleSheet::localOffset() const { return now().offsetFromUtc() / 60; }

// The days to light up. An empty set in working_ stands for every day, so noDays_ has to be
// checked first; otherwise clearing the last day would light all seven.
std::set<int> RestartScheduleSheet::lit() const {
    if (noDays_) return {};
    if (working_.daily()) return {1, 2, 3, 4, 5, 6, 7};
    return working_.days();
}

void RestartScheduleSheet::setOn(bool on) {
    if (saving_.busy()) return;
    on_ = on;
    refresh();
}

void RestartScheduleSheet::toggleDay(int day) {
    if (day < 1 || day > 7) return;
    // Starts from the lit days rather than the stored ones, so that a tap on a daily schedule
    // removes one day: with all seven lit, tapping 3 leaves {1, 2, 4, 5, 6, 7}. Tapping 3 again
    // makes seven, which is stored as the empty set.
    std::set<int> days = lit();
    if (!days.erase(day)) days.insert(day);
    // Must be set before the seven-day case empties the set, or a full week would be taken for no
    // days at all.
    noDays_ = days.empty();
    if (days.size() == 7) days.clear();
    working_ = RestartSchedule(working_.time(), days, working_.timezoneOffsetMinutes(), working_.nextAt(), working_.lastAt());
    refresh();
}

void RestartScheduleSheet::setTime(int hour, int minute) {
    // Pads both parts to two digits, so 3 and 5 become "03:05", the same form as the default time.
    const QString time = QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    working_ = RestartSchedule(time, working_.days(), working_.timezoneOffsetMinutes(), working_.nextAt(), working_.lastAt());
    refresh();
}

void RestartScheduleSheet::pickTime() {
    life_.start(showTimeWheelSheet(this, QTime(working_.hour(), working_.minute()), QStringLiteral("Restart at")), sheetArea,
                [this](const std::optional<QTime>& time) {
                    // An empty result means the wheel was dismissed without a choice, and the time
                    // stays as it was.
                    if (!time) return;
                    // The wheel is asynchronous, so this sheet may already be closing when the
                    // answer arrives; the choice is then dropped.
                    if (ModalRoute* route = ModalRoute::of(this); !route || route->isClosing()) return;
                    setTime(time->hour(), time->minute());
                });
}

void RestartScheduleSheet::refresh() {
    switch_->setValue(on_);
    switch_->setEnabled(!saving_.busy());

    const QString shown = on_ ? ClockFormat::text(working_.hour(), working_.minute()) : QString();
    // The row is rebuilt only when its text changes or when its presence does not match the
    // switch, so toggling days leaves it alone.
    if (shown != timeShown_ || (on_ != (timeRow_ != nullptr))) {
        timeShown_ = shown;
        if (timeRow_) {
            // deleteLater() runs once control is back in the event loop, so the old row is hidden
            // now to keep it from showing beside its replacement.
            timeRow_->hide();
            timeRow_->deleteLater();
            timeRow_ = nullptr;
        }
        if (on_) {
            SettingsRow::Options row;
            row.label = QStringLiteral("Time");
            row.value = shown;
            row.chevron = true;
            row.onTap = life_.guard([this] {
                if (!saving_.busy()) pickTime();
            });
            timeRow_ = new SettingsRow(row);
            timeSlot_->addWidget(timeRow_);
            // The row's own minimum does not reach the group through the holder.
            timeRow_->setMinimumHeight(Density::row);
            if (QWidget* holder = timeSlot_->parentWidget()) holder->setMinimumHeight(Density::row);
            timeRow_->show();
        }
        if (auto* group = timeSlot_->parentWidget()) group->setVisible(on_);
    }

    daysBlock_->setVisible(on_);
    const std::set<int> chosen = lit();
    for (int day = 1; day <= 7; ++day) days_[day - 1]->setChosen(chosen.count(day) > 0);
    wording_->setText(noDays_ ? QStringLiteral("Pick at least one day.") : working_.daysLabel());
    // The colour depends on noDays_ and not on the text, so a repaint is requested explicitly.
    wording_->update();

    // The fact lines vary in number and wording, so the whole block is replaced on each refresh
    // instead of being updated line by line.
    if (facts_) {
        facts_->hide();
        facts_->deleteLater();
    }
    facts_ = new QWidget;
    auto* facts = new QVBoxLayout(facts_);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(factGap);
    const QDateTime moment = now();
    const QString zone = zoneLabel(localOffset());
    // With no days chosen there is no next run to name, and the empty set in working_ would be
    // read as daily. Otherwise the line follows the edited copy, so it previews a change before it
    // is saved, while the last run comes from the stored schedule.
    if (!noDays_)
        facts->addWidget(new FactLine(QStringLiteral("Next restart ") + whenLabel(working_.nextAfter(moment), moment),
                                      AppIcons::restart, ColorRef(&AppColors::accent)));
    if (current_ && current_->lastAt())
        facts->addWidget(new FactLine(QStringLiteral("Last restart ") + whenLabel(*current_->lastAt(), moment), AppIcons::check));
    if (current_ && current_->timezoneOffsetMinutes() != localOffset())
        facts->addWidget(new FactLine(QStringLiteral("Saved on ") + zoneLabel(current_->timezoneOffsetMinutes()) +
                                          QStringLiteral("; your clock is now ") + zone +
                                          QStringLiteral(". Save to move it to your clock."),
                                      AppIcons::exclaim, ColorRef(&AppColors::warning)));
    facts->addWidget(new FactLine(QStringLiteral("On your clock (") + zone + QStringLiteral("). A phone that is off at the time stays off."),
                                  AppIcons::clock, ColorRef(&AppColors::textMuted)));
    factsSlot_->addWidget(facts_);

    button_->setLabel(on_ ? QStringLiteral("Save") : current_ ? QStringLiteral("Turn off") : QStringLiteral("Done"));
    // Missing days block saving only while the switch is on; turning the schedule off needs no
    // days.
    button_->setEnabled(!saving_.busy() && !(on_ && noDays_));
}

void RestartScheduleSheet::save() {
    // Repeats the button's own condition, so a call that arrives while a save is running or
    // without a day does nothing.
    if (saving_.busy() || (on_ && noDays_)) return;
    // The phone left while the sheet was open: there is no schedule to keep.
    if (!AppScope::read(this).phones().deviceOrNull(deviceId_)) {
        if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close(false);
        return;
    }
    std::optional<RestartSchedule> schedule;
    // The next run is left empty because the edit may have moved it; the last run is carried over.
    // With the switch off, schedule stays empty, which is what the request sends to turn restarts
    // off.
    if (on_) schedule = RestartSchedule(working_.time(), working_.days(), working_.timezoneOffsetMinutes(), std::nullopt, working_.lastAt());
    const QString wording = working_.daysLabel().toLower() + QStringLiteral(" at ") +
                            ClockFormat::text(working_.hour(), working_.minute());
    StreamSettingsArea& settings = AppScope::read(this).streamSettings();
    // The request captures copies of the id and schedule and a reference to the settings area, not
    // the sheet itself.
    saving_.start(
        [&settings, deviceId = deviceId_, schedule] { return settings.setRestartSchedule(deviceId, schedule); },
        [this, on = schedule.has_value(), wording] {
            const QPointer<QWidget> opener = opener_;
            if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close(true);
            // The opener may have been destroyed, which clears the QPointer, or no longer be held
            // by the navigator; the confirmation is then skipped.
            if (!opener || !Navigator::holds(opener)) return;
            ToastOptions options;
            options.icon = &AppIcons::restart;
            options.accent = ColorRef(&AppColors::accent);
            Toast::show(opener, on ? QStringLiteral("Restarts ") + wording : QStringLiteral("Scheduled restart is off"), options);
        },
        [this](const ActionFailure& failure) {
            // Only a refusal is told; the button must not stay disabled either way.
            ModalRoute* route = ModalRoute::of(this);
            if (failure.refusal && (!route || route->isClosing())) return;
            refresh();
            if (!failure.refusal) return;
            ToastOptions options;
            options.icon = &AppIcons::exclaim;
            options.accent = ColorRef(&AppColors::warning);
            Toast::show(this, QStringLiteral("Couldn't save: ") + failure.refusal->message(), options);
        });
    // Shows the busy state straight away: the switch and button are disabled until a failure
    // refreshes them again.
    refresh();
}

QCoro::Task<> showRestartScheduleSheet(QWidget* context, QString deviceId) {
    // The sheet is built by a callback inside an awaited call, so the opener is held in a QPointer
    // that turns null if the widget is destroyed.
    QPointer<QWidget> opener(context);
    co_await showAppSheet(context, [deviceId, opener](QWidget* scope) {
        return new RestartScheduleSheet(deviceId, opener, scope);
    });
}
