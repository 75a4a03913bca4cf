/*
 * Builds the notification settings page once and from then on only copies the state into it. A
 * change travels as a small edit of the settings: a switch or the time wheel hands one to send(),
 * which passes it to the preferences area, and refresh() runs again when a watched part of the
 * state changes. Loading starts at the first show, and until it ends a spinner stands in for the
 * settings. The switches that depend on another setting get their action in refresh(), so they
 * lock and unlock with it.
 */
#include "support/notification_settings_screen.h"

#include "api/api_exception.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/subscriptions_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/surface_styles.h"
#include "util/clock_format.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/info_button.h"
#include "widgets/row_names_switch.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/time_wheel_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString notificationSettingsArea = QStringLiteral("notification settings page");

// A refused load ends like a successful one, so load() goes on to its follow-up and the spinner
// goes away. Only ApiException is caught here; anything else leaves through the task.
QCoro::Task<> loadNotificationSettings(AppState& state) {
    try {
        co_await state.preferences().loadNotificationSettings();
    } catch (const ApiException&) {
        // The page shows what the state holds: the defaults in a new session.
    }
}

constexpr int channelPaddingX = 16;
constexpr int channelPaddingRight = 10;   // the switches' own margin finishes the row's edge
constexpr int channelPaddingY = 10;
constexpr int channelInfoGap = 6;
constexpr qreal loadingSpinnerSize = 22;
constexpr int spinnerPadding = 28;

// The hour taken when a stored time has no readable one.
constexpr int defaultQuietHour = 22;

// A column of the channel table with `child` centred in it; empty without one.
QWidget* channelColumn(QWidget* child) {
    // The width is fixed even without a child, so an empty column still holds its place and the
    // switches line up from row to row and under the captions.
    auto* column = new QWidget;
    column->setFixedWidth(ChannelRow::columnWidth);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child, 0, Qt::AlignCenter);
    return column;
}

}  // namespace

// ---- Parts

CategorySwitch::CategorySwitch(const QString& semanticLabel, QWidget* parent)
    : AppSwitch(false, {}, semanticLabel, parent) {}

// The test comes before the move, because a moved-from function no longer tells whether it held
// anything. An empty action disables the switch, and update() redraws it at the opacity that goes
// with the new state.
void CategorySwitch::setAction(ChangeAction action) {
    changeable_ = bool(action);
    setChangeAction(std::move(action));
    setEnabled(changeable_);
    update();
}

void CategorySwitch::paintFace(QPainter& painter, const QRectF& face) {
    // A fixed dimming of its own rather than the palette's disabled one, so it reads the same
    // in both palettes.
    painter.setOpacity(shownOpacity());
    // The opacity is set on the painter first, so the base class's drawing is blended with it.
    AppSwitch::paintFace(painter, face);
}

ChannelRow::ChannelRow(const QString& label, const QString& info, QWidget* push, QWidget* email, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(channelPaddingX, channelPaddingY, channelPaddingRight, channelPaddingY);
    row->setSpacing(0);
    row->addWidget(new StyledText(label, [] { return AppText::labelLg(); }, true), 0, Qt::AlignVCenter);
    if (!info.isEmpty()) {
        row->addSpacing(channelInfoGap);
        row->addWidget(new InfoButton(label, info), 0, Qt::AlignVCenter);
    }
    // The stretch takes the free width, which keeps both columns at the right edge however long
    // the label is.
    row->addStretch(1);
    row->addWidget(channelColumn(push));
    row->addWidget(channelColumn(email));
}

// Never fails, whatever the text: "7:5" gives 07:05, "25:70" is held to 23:59, and both "abc" and
// an empty text give 22:00. Parts after a second colon are ignored.
QTime parseQuietTime(const QString& text) {
    const QStringList parts = text.split(u':');
    bool ok = false;
    int hour = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hour = defaultQuietHour;
    // Without a colon there is no minute part, and "7" reads as 07:00.
    int minute = parts.size() > 1 ? parts.at(1).trimmed().toInt(&ok) : 0;
    if (parts.size() > 1 && !ok) minute = 0;
    return QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
}

// Pads both numbers to two digits on a 24-hour clock, so 7:05 becomes "07:05", which
// parseQuietTime() reads back as the same time.
QString quietTimeText(const QTime& time) {
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// ---- The page

NotificationSettingsScreen::NotificationSettingsScreen(QWidget* parent)
    : SettingsPageFrame(QStringLiteral("Notifications"), parent) {
    QVBoxLayout* page = column();
    note_ = new SettingsNote(QStringLiteral("This server does not keep notification settings yet. Your choices apply "
                                            "once it does, and stay here meanwhile."));
    note_->hide();
    page->addWidget(note_);
    page->addSpacing(labelGap);

    // The spinner sits in a wrapper that carries the padding. refresh() hides the wrapper through
    // spinner_->parentWidget(), so the empty space goes along with the spinner; another parent in
    // between would break that.
    auto* waiting = new QWidget;
    auto* waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, spinnerPadding, 0, spinnerPadding);
    spinner_ = new Spinner(loadingSpinnerSize);
    spinner_->setAccessibleName(QStringLiteral("Loading"));
    waitingRow->addWidget(spinner_, 0, Qt::AlignCenter);
    page->addWidget(waiting);

    settings_ = buildSettings();
    // Hidden until the load has ended, so the user does not change settings that are about to be
    // replaced by the loaded ones.
    settings_->hide();
    page->addWidget(settings_);

    homeSection_ = new QWidget;
    auto* home = new QVBoxLayout(homeSection_);
    // The gap above is the section's own margin, not spacing in the page, so it disappears with
    // the section when no renewal is hidden.
    home->setContentsMargins(0, sectionGap, 0, 0);
    home->setSpacing(0);
    home->addWidget(new SectionLabel(QStringLiteral("On Home")));
    home->addSpacing(labelGap);
    SettingsRow::Options hidden;
    hidden.label = QStringLiteral("Hidden renewals");
    hidden.icon = &AppIcons::clock;
    hidden.trailing = new AppTextButton(QStringLiteral("Show again"), life_.guard([this] {
        detach(AppScope::read(this).subscriptions().showAllRenewals(), notificationSettingsArea);
    }));
    hidden.compound = true;
    hiddenRow_ = new SettingsRow(hidden);
    home->addWidget(new SettingsGroup({hiddenRow_}));
    homeSection_->hide();
    page->addWidget(homeSection_);
    page->addStretch(1);
    // The state is first read when the page is shown, not in the constructor. The watcher is
    // registered before the load starts, and refresh() runs in between to show what needs no
    // loading: the note and the hidden renewals.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::preferences | StatePart::subscriptions, [this] { refresh(); });
        refresh();
        load();
    });
}

QWidget* NotificationSettingsScreen::buildSettings() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* captions = new QWidget;
    auto* captionRow = new QHBoxLayout(captions);
    // Each title over its column: the heading is as wide as the group, whose border and the
    // rows' padding push the columns in.
    const int groupBorder = int(std::ceil(style::SettingsGroup::standard().borderWidth));
    // The border is rounded up because layout margins are whole pixels.
    captionRow->setContentsMargins(0, 0, groupBorder + channelPaddingRight, 0);
    captionRow->setSpacing(0);
    for (const char* caption : {"Push", "Email"}) {
        auto* text = new StyledText(QString::fromLatin1(caption).toUpper(),
                                    [] { return AppText::eyebrow().withColor(&AppColors::textMuted); });
        text->setAlignment(Qt::AlignCenter);
        captionRow->addWidget(channelColumn(text));
    }
    column->addWidget(new SectionLabel(QStringLiteral("What to send"), captions));
    column->addSpacing(labelGap);

    // The two main switches get their actions once, here, and keep them: they must stay changeable
    // while off, or a channel could not be turned on again.
    push_ = new CategorySwitch(QStringLiteral("Push notifications"));
    push_->setAction([this](bool on) { send([on](NotificationSettings& s) { s.push = on; }); });
    email_ = new CategorySwitch(QStringLiteral("Email notifications"));
    email_->setAction([this](bool on) { send([on](NotificationSettings& s) { s.email = on; }); });
    // The first row has a push switch only and the last an e-mail switch only; the rows between,
    // one per category, have both.
    QList<QWidget*> rows{new ChannelRow(QStringLiteral("Push notifications"), QString(), push_, nullptr)};
    for (NotificationCategory category : NotificationCategory::all) {
        // The category's numeric value is the index into both switch arrays and, in refresh(),
        // into pushOn and emailOn. A new category therefore needs a value below the size of `all`
        // that no other one uses.
        const int index = int(NotificationCategory::Value(category));
        pushFor_[index] = new CategorySwitch(category.label() + QStringLiteral(", push"));
        emailFor_[index] = new CategorySwitch(category.label() + QStringLiteral(", email"));
        rows << new ChannelRow(category.label(), QString(), pushFor_[index], emailFor_[index]);
    }
    rows << new ChannelRow(QStringLiteral("Email notifications"),
                           QStringLiteral("Receipts, refunds and sign-in codes are always emailed: they are the record of "
                                          "your account, not notifications. So are failed payments, a balance below zero "
                                          "and the phones it stops, support replies, and security alerts such as a "
                                          "passkey added."),
                           nullptr, email_);
    column->addWidget(new SettingsGroup(rows));
    column->addSpacing(sectionGap);

    column->addWidget(new SectionLabel(QStringLiteral("Quiet hours")));
    column->addSpacing(labelGap);
    // No action is set here: refresh() gives it one only while push is on.
    quiet_ = new CategorySwitch(QStringLiteral("Quiet hours"));
    SettingsRow::Options quiet;
    quiet.label = QStringLiteral("Quiet hours");
    quiet.icon = &AppIcons::clock;
    quiet.info = QStringLiteral("Pushes are held back between the two times, by this device's clock. Emails and the "
                                "notification list are never held back.");
    quiet.trailing = quiet_;
    // Both time rows share this builder; `start` tells pickTime() which end of the quiet hours the
    // tapped row stands for.
    const auto timeRow = [this](const QString& label, bool start) {
        SettingsRow::Options options;
        options.label = label;
        options.valueStyle = AppText::monoSm();
        options.chevron = true;
        options.onTap = [this, start] { pickTime(start); };
        return new SettingsRow(options);
    };
    from_ = timeRow(QStringLiteral("From"), true);
    until_ = timeRow(QStringLiteral("Until"), false);
    urgent_ = new CategorySwitch(QStringLiteral("Still push urgent notifications"));
    // This action is never withdrawn; with quiet hours off, refresh() hides the whole row instead.
    urgent_->setAction([this](bool on) { send([on](NotificationSettings& s) { s.quietAllowCritical = on; }); });
    SettingsRow::Options urgent;
    urgent.label = QStringLiteral("Still push urgent ones");
    urgent.info = QStringLiteral("A phone expiring, a failed payment or a failed setup still gets through during quiet hours.");
    urgent.trailing = urgent_;
    urgentRow_ = new SettingsRow(urgent);
    // The row names its switch by its label; this one has a longer name of its own.
    if (auto* named = urgentRow_->findChild<RowNamesSwitch*>())
        named->setAccessibleName(QStringLiteral("Still push urgent notifications"));
    column->addWidget(new SettingsGroup({new SettingsRow(quiet), from_, until_, urgentRow_}));
    return holder;
}

// The follow-up is bound to life_, which ends before the widgets it touches, and it does nothing
// if the page is no longer shown.
void NotificationSettingsScreen::load() {
    life_.start(loadNotificationSettings(AppScope::read(this)), notificationSettingsArea, [this] {
        if (!stillShown()) return;
        // The flag belongs to the page and not to the state, so no watcher reports its change and
        // refresh() has to be called by hand.
        loading_ = false;
        refresh();
    });
}

// Recomputes every shown value from the state and keeps nothing from the run before, so it may run
// at any time after the constructor. A setting added to the page needs its line here, or its
// switch will not follow the state.
void NotificationSettingsScreen::refresh() {
    AppState& state = AppScope::read(this);
    const PreferencesArea& area = state.preferences();
    const NotificationSettings& s = area.notificationSettings();
    note_->setVisible(!area.notificationSettingsAvailable());
    spinner_->parentWidget()->setVisible(loading_);
    settings_->setVisible(!loading_);

    push_->setValue(s.push);
    email_->setValue(s.email);
    for (NotificationCategory category : NotificationCategory::all) {
        const int index = int(NotificationCategory::Value(category));
        pushFor_[index]->setValue(s.pushFor(category));
        emailFor_[index]->setValue(s.emailFor(category));
        // Fixed, not cleared, while their channel is off: they come back as they were.
        if (s.push) {
            // The edit sets one entry and leaves the rest of the settings as they are. It captures
            // the index rather than a reference to the settings, as it runs long after this
            // refresh has returned.
            pushFor_[index]->setAction([this, index](bool on) {
                send([index, on](NotificationSettings& d) { d.pushOn[index] = on; });
            });
        } else {
            pushFor_[index]->setAction({});
        }
        if (s.email) {
            emailFor_[index]->setAction([this, index](bool on) {
                send([index, on](NotificationSettings& d) { d.emailOn[index] = on; });
            });
        } else {
            emailFor_[index]->setAction({});
        }
    }
    quiet_->setValue(s.quietHours);
    // Quiet hours hold back pushes only, so with push off there is nothing to choose and the
    // switch is locked at its stored value.
    if (s.push) {
        quiet_->setAction([this](bool on) { send([on](NotificationSettings& d) { d.quietHours = on; }); });
    } else {
        quiet_->setAction({});
    }
    urgent_->setValue(s.quietAllowCritical);

    // The stored text passes through the same lenient reading that pickTime() starts its wheel
    // from, so the row and the wheel agree even on an unreadable time: both take it as 22:00.
    const auto shownTime = [](const QString& stored) {
        const QTime time = parseQuietTime(stored);
        return ClockFormat::text(time.hour(), time.minute());
    };
    from_->setValue(shownTime(s.quietStart));
    until_->setValue(shownTime(s.quietEnd));
    // These rows follow the quiet hours setting alone.
    from_->setVisible(s.quietHours);
    until_->setVisible(s.quietHours);
    urgentRow_->setVisible(s.quietHours);

    QStringList names;
    for (const QString& id : state.subscriptions().renewalHidden()) {
        // A hidden renewal can outlast its phone. With one phone named "Work" and one no longer on
        // the account, the row lists "Work, A removed phone".
        const RozorOdive* phone = state.phones().deviceOrNull(id);
        names << (phone ? phone->name : QStringLiteral("A removed phone"));
    }
    homeSection_->setVisible(!names.isEmpty());
    const QString listed = names.join(QStringLiteral(", "));
    hiddenRow_->setStatus(listed);
}

// The scope is looked up now, while the page is certainly there, and the lambda holds the state
// pointer and the edit by value. The edit is passed on as a function, so the page never builds a
// settings document itself.
void NotificationSettingsScreen::send(Change change) {
    AppState* state = &AppScope::read(this);
    PreferencesArea::NotificationChange named = std::move(change);
    startSave(save_, this, [state, named]() mutable { return state->preferences().updateNotificationSettings(named); });
}

void NotificationSettingsScreen::pickTime(bool start) {
    // Used only to find the wheel's starting time. The callback below does not touch it, since the
    // settings may have changed while the wheel was open.
    const NotificationSettings& s = AppScope::read(this).preferences().notificationSettings();
    const QTime initial = parseQuietTime(start ? s.quietStart : s.quietEnd);
    life_.start(showTimeWheelSheet(this, initial, start ? QStringLiteral("Quiet from") : QStringLiteral("Quiet until")),
                notificationSettingsArea, [this, start](const std::optional<QTime>& picked) {
                    // Closing the wheel without a choice gives no time, and then nothing is sent.
                    if (!picked || !stillShown()) return;
                    // The wheel offers half hours: a time kept as it came in is written as its slot.
                    const QString text = quietTimeText(TimeWheel::timeOf(TimeWheel::slotOf(*picked)));
                    // The conditional picks the field itself, not a copy, so the assignment writes
                    // either the start or the end and leaves the other alone.
                    send([start, text](NotificationSettings& d) { (start ? d.quietStart : d.quietEnd) = text; });
                });
}
