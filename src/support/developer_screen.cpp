/*
 * Lays out a settings page once and then keeps it in step with the app state. The constructor puts
 * four empty slots in the column between fixed labels, switches and tool rows; the first show
 * looks up the state and registers refresh() for its changes. Each refresh works out a text
 * signature per slot and builds a new group only where that text differs. Taps start coroutines
 * that change the state, and their effect comes back to the page through refresh(). The
 * diagnostics text takes a separate path, from a snapshot of facts and not from the widgets.
 */
#include "support/developer_screen.h"

#include "account/account_page.h"
#include "api/api_exception.h"
#include "models/preferences.h"
#include "models/region.h"
#include "models/region_latency.h"
#include "platform/platform_info.h"
#include "signin/welcome_screen.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/client_facts.h"
#include "state/local_flags_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/app_log.h"
#include "util/detach.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/copy_and_confirm.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/toast.h"

#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int devHeaderGap = 12;
constexpr int devLabelGap = 8;
constexpr int devSectionGap = 22;

const QString devArea = QStringLiteral("developer");

const QString devSeparator = QStringLiteral(" · ");
const QLatin1String devTourKey("viewer_tour");

// Removes the tour's entry from the saved extras. An ApiException ends here, so replayTour's
// continuation goes on to its local reset; other exceptions pass through.
QCoro::Task<> forgetTour(AppState& state) {
    PreferencesArea::PreferencesChange forget = [](Preferences& p) { p.extras.remove(devTourKey); };
    try {
        co_await state.preferences().updatePreferences(forget);
    } catch (const ApiException&) {
        // The preferences put themselves back; the tour is reset here all the same.
    }
}

// Whether the reload ran to its end; a fault is logged here, so that the row works again.
QCoro::Task<bool> reloaded(AppState& state) {
    try {
        co_await state.refresh();   // drops the service's refusals itself
        co_return true;
    } catch (...) {
        detail::logDetachedFailure(devArea, std::current_exception());
        co_return false;
    }
}

// Cuts one slash at most, so "host/" becomes "host" and "host//" becomes "host/". The parameter is
// a copy, which leaves the caller's text as it was.
QString devWithoutSlash(QString address) {
    if (address.endsWith(u'/')) address.chop(1);
    return address;
}

// The host of an address, or the whole text when it has none.
QString devHostOf(const QString& address) {
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

QString devRealtimeAddress() { return devWithoutSlash(Site::realtimeUrl()); }

// The system this build runs on, and its release when known ("Windows · 11").
QString devSystemText() {
    const QString release = ClientFacts::current().osRelease;
    const QString system = PlatformInfo::current().systemName();
    return release.isEmpty() ? system : system + devSeparator + release;
}

// The order of the tests matters: `measuring` comes before the time, so a region being measured
// again shows "…" even if its entry still holds a number. No entry gives "not yet", an entry
// without a time "no answer", and a time of 42 gives "42 ms".
QString devLatencyText(const std::optional<RegionLatency>& latency) {
    if (!latency) return QStringLiteral("not yet");
    if (latency->measuring) return QStringLiteral("…");
    if (!latency->roundTripMs) return QStringLiteral("no answer");
    return QString::number(*latency->roundTripMs) + QStringLiteral(" ms");
}

AppTextStyle devMonoValue() { return AppText::monoXs().withColor(&AppColors::textSecondary); }

// A given colour replaces only the colour of the value; without one the row uses devMonoValue(),
// and the monospaced style is the same in both cases.
SettingsRow* devValueRow(const QString& label, const QString& value, const QString& status = {},
                      std::optional<ColorRef> valueColor = {}) {
    SettingsRow::Options options;
    options.label = label;
    options.value = value;
    options.valueStyle = valueColor ? AppText::monoXs().withColor(*valueColor) : devMonoValue();
    options.status = status;
    return new SettingsRow(options);
}

SettingsRow* devToolRow(const QString& label, const QString& status, const IconSpec* icon, std::function<void()> tap) {
    SettingsRow::Options options;
    options.label = label;
    options.status = status;
    options.icon = icon;
    options.onTap = std::move(tap);
    return new SettingsRow(options);
}

}  // namespace

// One replaceable part of the page. The layout is a plain pointer because addLayout() in the
// constructor hands it to the column, which then owns it. The group in it belongs to the widget
// tree, so `shown` is a QPointer that turns null if the group is deleted from elsewhere.
struct DeveloperScreen::Slot {
    QVBoxLayout* layout = new QVBoxLayout;
    QPointer<QWidget> shown;
    QString signature;
    // Tells a slot that was never filled from one filled under an empty signature. With no regions
    // showLatency's signature is "", equal to the initial one, and without this flag its "No
    // regions loaded" row would never be placed.
    bool built = false;
};

DeveloperScreen::DeveloperScreen(QWidget* parent)
    : QWidget(parent), connection_(std::make_unique<Slot>()), latency_(std::make_unique<Slot>()),
      thisApp_(std::make_unique<Slot>()), tutorials_(std::make_unique<Slot>()) {
    setAccessibleName(QStringLiteral("Developer settings"));
    auto* page = new AccountPageColumn(this);
    QVBoxLayout* column = page->column();
    header_ = new AccountPageHeader(QStringLiteral("Developer settings"), true);
    column->addWidget(header_);
    column->addSpacing(devHeaderGap);

    const auto section = [column](const QString& label, QWidget* trailing = nullptr) {
        column->addWidget(new SectionLabel(label, trailing));
        column->addSpacing(devLabelGap);
    };
    // Adds the slot's layout while it is still empty, which fixes its position in the column; the
    // groups that come and go later stay between the same labels.
    const auto slot = [column](Slot& s) {
        s.layout->setContentsMargins(0, 0, 0, 0);
        s.layout->setSpacing(0);
        column->addLayout(s.layout);
        column->addSpacing(devSectionGap);
    };

    section(QStringLiteral("Connection"));
    slot(*connection_);

    measure_ = new AppTextButton(QStringLiteral("Measure again"), [this] { detach(measureAgain(), devArea); });
    measure_->setSemanticLabel(QStringLiteral("Measure the region latency again"));
    section(QStringLiteral("Region latency"), measure_);
    slot(*latency_);

    section(QStringLiteral("This app"));
    slot(*thisApp_);

    section(QStringLiteral("Tutorials"));
    slot(*tutorials_);

    section(QStringLiteral("Viewer"));
    // Both switches start at false only until the first refresh() sets the stored values. The
    // first argument of savePreference picks the preference: true for the stats, false for the
    // audio.
    stats_ = new AppSwitch(false, [this](bool on) { detach(savePreference(true, on), devArea); });
    lowLatencyAudio_ = new AppSwitch(false, [this](bool on) { detach(savePreference(false, on), devArea); });
    SettingsRow::Options stats;
    stats.label = QStringLiteral("Show connection stats");
    stats.info = QStringLiteral("Latency and the network path, next to the control button.");
    stats.trailing = stats_;
    SettingsRow::Options audio;
    audio.label = QStringLiteral("Low-latency audio");
    audio.info = QStringLiteral("Android's call path: shallower, but the earpiece and the call volume come with it. "
                                "Takes effect after the app is closed and opened again.");
    audio.trailing = lowLatencyAudio_;
    column->addWidget(new SettingsGroup({new SettingsRow(stats), new SettingsRow(audio)}));
    column->addSpacing(devSectionGap);

    section(QStringLiteral("Tools"));
    column->addWidget(new SettingsGroup({
        devToolRow(QStringLiteral("Copy diagnostics"), QStringLiteral("Everything above, as text for a support thread"),
                &AppIcons::copy,
                [this] {
                    // The text is put together at the moment of the tap, before the copying
                    // starts, so it reports the state as it was then.
                    if (state_) detach(copyAndConfirm(this, diagnostics(*state_), QStringLiteral("Diagnostics copied")), devArea);
                }),
        devToolRow(QStringLiteral("Reload everything"), QStringLiteral("Phones, notifications, invitations and tickets"),
                &AppIcons::refresh, [this] { reloadEverything(); }),
        devToolRow(QStringLiteral("Forget cached previews"), QStringLiteral("The last-seen screens are fetched afresh"),
                &AppIcons::image,
                [this] {
                    if (!state_) return;
                    state_->previews().forgetPreviews();
                    Toast::show(this, QStringLiteral("Previews forgotten"));
                }),
    }));
    column->addSpacing(devSectionGap);

    SettingsRow::Options off;
    off.label = QStringLiteral("Turn off developer settings");
    off.labelColor = ColorRef(&AppColors::error);
    off.status = QStringLiteral("Seven taps on the version bring it back");
    off.icon = &AppIcons::settings;
    off.onTap = [this] { turnOff(); };
    column->addWidget(new SettingsGroup({new SettingsRow(off)}));
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // Until the page is first shown state_ is null, which is why refresh() and the handlers that
    // use the state test it and return. The callback covers later changes; the direct refresh()
    // fills the slots the first time.
    AppScope::onFirstShow(this, [this] {
        // The realtime link, the regions' latency and the preferences it switches.
        state_ = &AppScope::of(this, StatePart::session | StatePart::catalogue | StatePart::preferences, [this] { refresh(); });
        refresh();
    });
}

// Defined here and not in the header, because destroying the unique_ptr members needs the complete
// Slot, which only this file has.
DeveloperScreen::~DeveloperScreen() = default;

void DeveloperScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Asked by continuations after a wait, before they show a toast or leave the page: the widget may
// still exist although no navigator holds it any more.
bool DeveloperScreen::stillShown() const { return Navigator::holds(this); }

// Copies out all that diagnostics() needs, so that the text can be built from the facts alone,
// without an AppState.
DeveloperScreen::DiagnosticFacts DeveloperScreen::DiagnosticFacts::of(const AppState& state) {
    DiagnosticFacts facts;
    facts.client = ClientFacts::current();
    facts.realtimeAddress = devRealtimeAddress();
    facts.realtimeConnected = state.realtimeConnected();
    facts.release = state.release();
    facts.pushToken = state.accounts().pushToken();
    const auto& latency = state.catalogue().regionLatency();
    // Walks the regions and not the latency map: this keeps the catalogue's order, and a region
    // without a measurement still gets an entry, holding nullopt.
    for (const Region& region : state.catalogue().regions()) {
        const auto it = latency.constFind(region.code);
        facts.latency << std::pair{region.code, it == latency.cend() ? std::nullopt : std::optional<RegionLatency>(*it)};
    }
    facts.signedIn = state.signedIn();
    facts.devices = state.phones().devices().size();
    return facts;
}

// Writes one item per line, joined with newlines and without a last one. A region with code x1 and
// a time of 42 gives "latency x1=42", and without a usable time "latency x1=-". The line with the
// server's versions is left out when no release is known, and an empty push token reads like a
// missing one, as "-".
QString DeveloperScreen::diagnostics(const DiagnosticFacts& facts) {
    QStringList lines;
    lines << QStringLiteral("Orvane Cloud ") + facts.client.appVersion;
    lines << QStringLiteral("ua=") + facts.client.userAgent;
    lines << QStringLiteral("api=") + facts.client.apiBase;
    lines << QStringLiteral("realtime=") + facts.realtimeAddress +
                 (facts.realtimeConnected ? QStringLiteral(" connected") : QStringLiteral(" not connected"));
    if (const auto& release = facts.release)
        lines << QStringLiteral("server_min=") + release->minimum + QStringLiteral(" latest=") + release->latest;
    const auto& token = facts.pushToken;
    lines << QStringLiteral("push_token=") + (token && !token->isEmpty() ? *token : QStringLiteral("-"));
    for (const auto& [code, measured] : facts.latency) {
        // Measuring, never measured and no answer all read alike: no number to report.
        const QString ms = measured && !measured->measuring && measured->roundTripMs
                               ? QString::number(*measured->roundTripMs)
                               : QStringLiteral("-");
        lines << QStringLiteral("latency ") + code + QStringLiteral("=") + ms;
    }
    lines << QStringLiteral("signed_in=") + (facts.signedIn ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral(" live=true devices=") + QString::number(facts.devices);
    return lines.join(u'\n');
}

// May run as often as the state changes: the four show methods return without creating widgets
// when their signature is the same as before.
void DeveloperScreen::refresh() {
    if (!state_) return;
    const AppState& state = *state_;
    showConnection(state);
    showLatency(state);
    showThisApp();
    showTutorials(state);

    const Preferences& prefs = state.preferences().preferences();
    // Set on each refresh, without a signature. This is also how a switch goes back to the stored
    // value after a save that failed.
    stats_->setValue(prefs.showStats);
    lowLatencyAudio_->setValue(prefs.lowLatencyAudio());
}

// Stores the new signature before the group exists, so a caller that gets true has to go on and
// place one; otherwise the slot would keep its old group and the next call would report no change.
// A value that is not part of the signature does not cause a rebuild by itself.
bool DeveloperScreen::changed(Slot& slot, const QString& signature) {
    if (slot.built && slot.signature == signature) return false;
    slot.built = true;
    slot.signature = signature;
    return true;
}

void DeveloperScreen::place(Slot& slot, QWidget* group) {
    // Later: the change may come from a tap on a row of the group being replaced.
    if (slot.shown) {
        // Hidden at once, since deleteLater() waits for the event loop and the old and new groups
        // would be visible together until then. A hidden widget also takes no room in the layout.
        slot.shown->hide();
        slot.shown->deleteLater();
    }
    slot.shown = group;
    // Adding the group also gives it a parent, the widget the layout sits in, which then owns it.
    slot.layout->addWidget(group);
}

void DeveloperScreen::showConnection(const AppState& state) {
    const bool connected = state.realtimeConnected();
    const QString api = devHostOf(ClientFacts::current().apiBase);
    const QString realtime = devHostOf(devRealtimeAddress());
    // The signature is made of the texts shown and the link's state as 1 or 0, such as "a|b|1", so
    // losing the connection alone ("a|b|0") rebuilds the group.
    if (!changed(*connection_, api + u'|' + realtime + u'|' + QString::number(connected))) return;
    place(*connection_, new SettingsGroup({
        devValueRow(QStringLiteral("API"), api),
        devValueRow(QStringLiteral("Realtime"), connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"),
                 realtime, connected ? ColorRef(&AppColors::online) : ColorRef(&AppColors::textMuted)),
    }));
}

void DeveloperScreen::showLatency(const AppState& state) {
    struct Line {
        QString name, zone, value;
    };
    QList<Line> lines;
    QString signature;
    const auto& measured = state.catalogue().regionLatency();
    for (const Region& region : state.catalogue().regions()) {
        const QString value = devLatencyText(measured.contains(region.code) ? std::optional(measured.value(region.code))
                                                                            : std::nullopt);
        lines.append({region.name, region.zone, value});
        // Uses the value as displayed, so a change in a measurement that leaves its text the same
        // rebuilds nothing. Name and zone are in it too, as a region may be renamed under the same
        // code: "x1=42 ms|Name|Zone;".
        signature += region.code + u'=' + value + u'|' + region.name + u'|' + region.zone + u';';
    }
    if (!changed(*latency_, signature)) return;
    QList<QWidget*> rows;
    // The rows are created only after changed() has said yes. Widgets made earlier would have no
    // parent and no owner whenever the method returns early.
    for (const Line& line : std::as_const(lines)) rows << devValueRow(line.name, line.value, line.zone);
    if (rows.isEmpty()) {
        SettingsRow::Options none;
        none.label = QStringLiteral("No regions loaded");
        none.labelColor = ColorRef(&AppColors::textMuted);
        rows << new SettingsRow(none);
    }
    place(*latency_, new SettingsGroup(rows));
}

// Needs no AppState: its texts come from the client facts, the platform and the log. The device
// and log rows are left out when their text is empty.
void DeveloperScreen::showThisApp() {
    const QString host = ClientFacts::current().hostName;
    const QString agent = ClientFacts::current().userAgent;
    const QString log = AppLog::logFile();
    if (!changed(*thisApp_, host + u'|' + agent + u'|' + log + u'|' + devSystemText())) return;
    QList<QWidget*> rows;
    rows << devValueRow(QStringLiteral("Version"), ClientFacts::current().appVersion);
    if (!host.isEmpty()) rows << devValueRow(QStringLiteral("Device"), host);
    rows << devValueRow(QStringLiteral("System"), devSystemText());
    SettingsRow::Options ua;
    ua.label = QStringLiteral("User agent");
    ua.status = agent;
    // The callback holds its own copy of the text, as the local is gone by the time of a tap, and
    // the guard ties it to the lifetime of this page.
    ua.onTap = life_.guard([this, agent] { detach(copyAndConfirm(this, agent, QStringLiteral("User agent copied")), devArea); });
    rows << new SettingsRow(ua);
    if (!log.isEmpty()) {
        SettingsRow::Options file;
        file.label = QStringLiteral("Log file");
        file.status = log;
        file.onTap = life_.guard([this, log] { detach(copyAndConfirm(this, log, QStringLiteral("Log path copied")), devArea); });
        rows << new SettingsRow(file);
    }
    place(*thisApp_, new SettingsGroup(rows));
}

void DeveloperScreen::showTutorials(const AppState& state) {
    const bool seen = state.preferences().viewerTourSeen();
    if (!changed(*tutorials_, QString::number(seen))) return;
    SettingsRow::Options tour;
    tour.label = QStringLiteral("Getting-started tour");
    tour.status = seen ? QStringLiteral("Walk through the controls next time you open a phone")
                       : QStringLiteral("It runs the first time you open a cloud phone");
    // The row can be tapped only once the tour has been seen. After replayTour resets it the
    // signature goes from "1" to "0", and the group is rebuilt with a row that has no tap.
    if (seen) tour.onTap = [this] { replayTour(); };
    SettingsRow::Options welcome;
    welcome.label = QStringLiteral("Welcome slides");
    welcome.status = QStringLiteral("The three screens a fresh install starts with");
    welcome.chevron = true;
    welcome.onTap = [this] { openPage(new WelcomeScreen(WelcomeOptions{.replay = true})); };
    place(*tutorials_, new SettingsGroup({new SettingsRow(tour), new SettingsRow(welcome)}));
}

// Takes over `page`, which has no parent yet: it is either handed to pushScreen or deleted here
// when there is no navigator left to show it.
void DeveloperScreen::openPage(QWidget* page) {
    // The settings dialog lies over the window's pages: a page opened under it would be hidden.
    if (ModalRoute* dialog = ModalRoute::of(this)) {
        // Looked up before the dialog closes, since closing can take this screen out of the window
        // or destroy it. From close() on, only locals and file constants are used, and the
        // QPointer shows whether the navigator itself survived.
        const QPointer<Navigator> root = Navigator::rootOf(this);
        dialog->close();
        if (root) {
            detach(pushScreen(root, page), devArea);
        } else {
            delete page;
        }
        return;
    }
    detach(pushScreen(this, page), devArea);
}

// Brings back no numbers itself: the catalogue holds them, and showLatency reads them from there
// at the next refresh.
QCoro::Task<> DeveloperScreen::measureAgain() {
    if (!state_) co_return;
    try {
        co_await state_->catalogue().measureRegionLatency(true);
    } catch (const ApiException&) {
        // A failed pass shows as "no answer" on its rows; nothing more to say here.
    }
}

void DeveloperScreen::replayTour() {
    if (!state_) return;
    // A QPointer beside the raw member, so that the continuation can tell whether the state went
    // away during the save. The local reset and the toast follow the attempt to save, and only
    // while the page is still shown.
    const QPointer<AppState> state(state_);
    life_.start(forgetTour(*state_), devArea, [this, state] {
        if (!state || !stillShown()) return;
        state->preferences().resetViewerTour();
        ToastOptions options;
        options.icon = &AppIcons::sparkle;
        options.accent = ColorRef(&AppColors::accent);
        Toast::show(this, QStringLiteral("The tour runs next time you open a phone"), options);
    });
}

void DeveloperScreen::reloadEverything() {
    if (!state_ || reloading_) return;
    // Set before the coroutine starts, so taps during the reload return at the test above. The
    // continuation clears it in either case, but only a finished reload gets the toast; a failed
    // one has been logged by reloaded().
    reloading_ = true;
    life_.start(reloaded(*state_), devArea, [this](bool done) {
        // Whatever the reload ends in, the row works again.
        reloading_ = false;
        if (done && stillShown()) Toast::show(this, QStringLiteral("Reloaded"));
    });
}

void DeveloperScreen::turnOff() {
    if (!state_ || turningOff_) return;
    turningOff_ = true;
    // The settings dialog may drop its developer section, and us with it, meanwhile.
    life_.start(state_->flags().setDeveloperUnlocked(false), devArea, [this] {
        turningOff_ = false;
        if (!stillShown()) return;
        // Pops only when this screen is itself the navigator's top page. As the body of a dialog's
        // section it is not, and popping there would close a page that belongs to someone else.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->top() == this) navigator->pop();
    });
}

QCoro::Task<> DeveloperScreen::savePreference(bool stats, bool on) {
    if (!state_) co_return;
    // Captures both flags by value and stays in the coroutine's frame through the wait. It writes
    // just the one preference chosen by `stats` and leaves the others as they are.
    PreferencesArea::PreferencesChange change = [stats, on](Preferences& p) {
        if (stats) {
            p.showStats = on;
        } else {
            p.setLowLatencyAudio(on);
        }
    };
    try {
        co_await state_->preferences().updatePreferences(change);
    } catch (const ApiException&) {
        // The preferences put the previous value back, and the switch follows them.
    }
}
