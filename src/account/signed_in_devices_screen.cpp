/*
 * Lists the devices signed in to the account and signs them out one at a time, all but this one,
 * or all at once. load fetches the sessions, sorted orders them, and rebuild shows one of three
 * views from loading_, error_ and sessions_; presentList then splits the sessions into this
 * device's row and the others. A sign-out first asks through confirmSignOut, then calls the
 * service, and the two partial ones drop the sessions from sessions_ and rebuild without a new
 * load. Answers arrive later, so the callbacks check stillShown before they touch the page.
 */
#include "account/signed_in_devices_screen.h"

#include "account/account_page.h"
#include "api/api_exception.h"
#include "signin/entry_screen.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "widgets/after_frame.h"
#include "widgets/app_text_button.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/destructive_button.h"
#include "widgets/help_link.h"
#include "widgets/navigator.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sessionsHeaderGap = 12;
constexpr int sessionsHelpGap = 18;
constexpr int sessionsLabelGap = 8;
constexpr int sessionsSectionGap = 22;
constexpr int sessionsNoteGap = 8;
constexpr int sessionsButtonGap = 16;
constexpr int sessionsSpinnerGap = 22;
constexpr qreal sessionsRowIcon = 17;
constexpr int sessionsRowPadding = 12;
constexpr int sessionsRowIconGap = 12;
constexpr int sessionsRowTrailingGap = 10;
constexpr int sessionsPillPaddingX = 8;
constexpr int sessionsPillHeight = 20;
constexpr qreal sessionsPillTint = 0.14;
// Below 6 minutes a session counts as active now, so the smallest count of minutes lastSeen can
// show is 6.
constexpr qint64 sessionsActiveNowSeconds = 6 * 60;
constexpr qint64 sessionsHourSeconds = 60 * 60;
constexpr qint64 sessionsDaySeconds = 24 * sessionsHourSeconds;

const QString sessionsDevicesArea = QStringLiteral("signed-in devices");
const QString sessionsSeparator = QStringLiteral(" · ");

// The small "Current" pill: the success colour on a light tint of it.
class sessionsCurrentPill final : public QWidget {
public:
    sessionsCurrentPill() {
        setAccessibleName(QStringLiteral("Current"));
        setFixedHeight(sessionsPillHeight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Measured with the badge font that paintEvent draws with, so the word fits: a text 40
        // wide gives a pill of 56, 8 free on each side.
        return {QFontMetrics(AppText::badge().font()).horizontalAdvance(text()) + 2 * sessionsPillPaddingX, sessionsPillHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withAlpha(AppColors::online(), sessionsPillTint));
        // A radius of half the height makes the ends full half circles.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        AppText::badge().withColor(&AppColors::online).drawLine(p, QRectF(rect()), text(), Qt::AlignCenter);
    }

private:
    static QString text() { return QStringLiteral("Current"); }
};

// Leaves empty parts out, so no separator stands at an end or twice in a row: an empty activity
// with "Signed in 3 times" gives just the latter. With nothing left the result is empty, which
// SessionRow takes as a line to hide.
QString sessionsJoined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(sessionsSeparator);
}

// A session's activity for sorting: its last activity, else when it signed in.
std::optional<QDateTime> sessionsActivityTime(const ApiAccountSession& session) {
    // This order decides sorting only. The row's text uses the last activity alone, so a session
    // known just by its sign-in time is placed by that time but shows no "Last active".
    if (auto seen = session.lastSeenAt()) return seen;
    return session.createdAt();
}

// The count includes this device, so 1 means that no other is signed in.
QString sessionsDevicesCount(int n) { return n == 1 ? QStringLiteral("Only this device") : QStringLiteral("%1 devices").arg(n); }

// A session's row is read as one element named by its lines; of what it holds only its
// trailing view (the sign-out button or the "Current" pill) stays a node of its own.
class SessionRowAccessible final : public QAccessibleWidget {
public:
    explicit SessionRowAccessible(SessionRow* row) : QAccessibleWidget(row, QAccessible::Grouping), row_(row) {}
    // The text lines are not reported as children: the row's accessible name already holds them,
    // and they would be read twice.
    int childCount() const override { return trailing() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? trailing() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Comparing pointers works because Qt keeps one interface per widget and returns the same
        // one for each query.
        return child && child == trailing() ? 0 : -1;
    }

private:
    QAccessibleInterface* trailing() const {
        QWidget* view = row_ ? row_->trailing() : nullptr;
        // isVisibleTo looks only at the view within its row, so the child is also reported while
        // the page itself is not on screen.
        return view && view->isVisibleTo(row_) ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }

    // An accessibility client may still hold the interface when the row is gone; the pointer is
    // null then and the row reports no child.
    QPointer<SessionRow> row_;
};

QAccessibleInterface* sessionRowFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<SessionRow*>(object)) return new SessionRowAccessible(row);
    // Qt asks the installed factories about other widgets too; null passes the question on.
    return nullptr;
}

void installSessionRowAccessible() {
    // The static's initializer runs once per process, at the first row, however many rows are
    // built later.
    static const bool installed = [] {
        QAccessible::installFactory(sessionRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Every sign-out here asks the same way: a destructive sheet with the sign-out icon.
QCoro::Task<bool> confirmSignOut(QWidget* from, QString button, QString message, QString title) {
    // The texts are taken by value because a coroutine keeps its parameters across the wait, while
    // a reference to a caller's temporary would be dangling by the time the sheet closes.
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::signOut;
    co_return co_await showConfirmationSheet(from, button, message, title, options);
}

// Signs every device out. It goes on whether or not the page lives, as the page goes with the
// session: what follows happens on the root stack. Gives the refusal's words, if refused.
QCoro::Task<std::optional<QString>> signOutEverywhereFrom(QPointer<AppState> state, QPointer<Navigator> root) {
    // True when another account took over after the sign-out, in which case this function leaves
    // the screens alone.
    bool movedOn = false;
    try {
        movedOn = co_await state->accounts().signOutEverywhere();
    } catch (const ApiException& error) {
        // Refused: the screens stay as they are, and the words go back for the page to show if it
        // is still there.
        co_return error.message();
    } catch (const StateDisposed&) {
        // The app state went away during the call, so there is nothing to navigate and nothing to
        // report.
        co_return std::nullopt;
    }
    // A message still on screen belongs to the session that has just ended.
    Toast::dismiss();
    // Another parked account took over: the state brings its home forward.
    if (movedOn || !root) co_return std::nullopt;
    auto* entry = new EntryScreen(std::nullopt, true);
    root->replaceAll(entry);
    // The toast waits for a frame of the new entry screen, so it appears over that screen rather
    // than during the change. The root is held weakly and checked again, as it may go in the
    // meantime.
    afterWindowFrame(entry, [root] {
        if (root) Toast::show(root, QStringLiteral("Signed out everywhere"));
    });
    co_return std::nullopt;
}

}  // namespace

// ---- A session's row

SessionRow::SessionRow(const QString& title, const QString& detail, const QString& activity, const QString& address,
                       QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    // Comes before setLines gives the row its accessible name: Qt keeps the first interface it
    // makes for a widget, so a lookup made before the factory exists would leave the row with the
    // plain one.
    installSessionRowAccessible();
    setMinimumHeight(minimumHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sessionsRowPadding, sessionsRowPadding, sessionsRowPadding, sessionsRowPadding);
    row->setSpacing(0);
    row->addWidget(new AppIcon(AppIcons::phone, sessionsRowIcon, &AppColors::textSecondary), 0, Qt::AlignTop);
    row->addSpacing(sessionsRowIconGap);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = new StyledText({}, [] { return AppText::label(); }, true);
    name_->setMaximumLines(2);
    texts->addWidget(name_);
    const auto muted = [] { return AppText::caption().withColor(&AppColors::textMuted); };
    detailText_ = new StyledText({}, muted);
    texts->addWidget(detailText_);
    activityText_ = new StyledText({}, muted);
    texts->addWidget(activityText_);
    row->addLayout(texts, 1);
    // A row may come without a trailing view; the gap is then left out as well.
    if (trailing) {
        row->addSpacing(sessionsRowTrailingGap);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // The texts were created empty, so the first fill and later updates take the same path.
    setLines(title, detail, activity, address);
}

void SessionRow::setLines(const QString& title, const QString& detail, const QString& activity, const QString& address) {
    title_ = title;
    detail_ = detail;
    // Activity and address share one line. With either missing the other stands alone, and with
    // both missing the line is hidden.
    activityLine_ = sessionsJoined({activity, address});
    setAccessibleName(sessionsJoined({title_, detail_, activityLine_}));
    // An empty line is left out.
    const auto line = [](StyledText* text, const QString& value) {
        // Unchanged text is not set again, so presentList can refill this device's row at each
        // rebuild without needless work.
        if (text->text() != value) text->setText(value);
        text->setVisible(!value.isEmpty());
    };
    if (name_->text() != title_) name_->setText(title_);
    line(detailText_, detail_);
    line(activityText_, activityLine_);
}

// ---- The page

SignedInDevicesScreen::SignedInDevicesScreen(QWidget* parent)
    : QWidget(parent), actions_(sessionsDevicesArea, {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Signed-in devices"));
    auto* page = new AccountPageColumn(this);
    QVBoxLayout* column = page->column();
    header_ = new AccountPageHeader(QStringLiteral("Signed-in devices"), true);
    column->addWidget(header_);
    column->addSpacing(sessionsHeaderGap);
    column->addWidget(new HelpLink(QStringLiteral("What a signed-in device can do"),
                                   Site::kbArticle(QStringLiteral("signed-in-devices"))),
                      0, Qt::AlignLeft);
    column->addSpacing(sessionsHelpGap);
    loadingView_ = new QWidget;
    auto* loading = new QVBoxLayout(loadingView_);
    loading->setContentsMargins(0, sessionsSpinnerGap, 0, sessionsSpinnerGap);
    auto* spinner = new Spinner(spinnerSize);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(loadingView_);
    // The error row: the failure in the error colour with its retry.
    auto* retry = new AppTextButton(QStringLiteral("Retry"), [this] { load(); });
    auto* errorRow = new QWidget;
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(sessionsRowPadding, sessionsRowPadding, sessionsRowPadding, sessionsRowPadding);
    errorText_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::error); }, true);
    errorLine->addWidget(errorText_, 1);
    errorLine->addWidget(retry, 0, Qt::AlignVCenter);
    errorView_ = new SettingsGroup({errorRow});
    column->addWidget(errorView_);
    listView_ = buildList();
    column->addWidget(listView_);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // The first rebuild has to follow the creation of the header and the three views, since it
    // uses them without null checks.
    rebuild();
    AppScope::onFirstShow(this, [this] {
        // Loading waits for the frame after the first show, so the page can appear before the
        // request starts. The page may be closed within that frame, hence the check.
        afterNextFrame(this, [this] {
            if (stillShown()) load();
        });
    });
}

SignedInDevicesScreen::~SignedInDevicesScreen() = default;

void SignedInDevicesScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// The guard for each late answer: a page that its navigator no longer holds must not rebuild or
// show a toast.
bool SignedInDevicesScreen::stillShown() const { return Navigator::holds(this); }

// Sorts small keys and then copies the sessions out in that order. Activity at 1000, activity at
// 3000, none, and the current one give the keys (1, -1000, 0), (1, -3000, 1), (2, 0, 2) and (0, 0,
// 3), so the result is the current one, 3000, 1000, none.
QList<ApiAccountSession> SignedInDevicesScreen::sorted(QList<ApiAccountSession> sessions) {
    // A strict weak order: the current one, then known activity newest first, then the rest;
    // ties keep the service's order, so sessions without activity stay as it listed them.
    struct Key {
        int rank;
        qint64 newest;   // minus the activity, so that smaller sorts first
        // The position makes each key unique. std::sort doesn't keep the order of equal elements,
        // so without it tied sessions could change places.
        qsizetype index;
        // The defaulted comparison goes through the fields in the order they are declared, so
        // moving one changes the sorting.
        auto operator<=>(const Key&) const = default;
    };
    QList<Key> keys;
    keys.reserve(sessions.size());
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const ApiAccountSession& session = sessions.at(i);
        const std::optional<QDateTime> activity = sessionsActivityTime(session);
        const int rank = session.current() ? 0 : activity ? 1 : 2;
        // Time counts only for rank 1. The other ranks get 0, which leaves their order to the
        // position.
        keys.append(Key{rank, rank == 1 ? -activity->toMSecsSinceEpoch() : 0, i});
    }
    std::sort(keys.begin(), keys.end());
    QList<ApiAccountSession> ordered;
    ordered.reserve(sessions.size());
    for (const Key& key : keys) ordered.append(sessions.at(key.index));
    return ordered;
}

// Whole units, rounded down: 359 seconds is "Active now", 360 gives 6 min, 3599 gives 59 min, 3600
// gives 1 h and 86400 gives 1 d. A time ahead of this computer's clock gives negative seconds and
// so also reads "Active now". An unknown time gives an empty text, which sessionsJoined drops.
QString SignedInDevicesScreen::lastSeen(const std::optional<QDateTime>& at, const QDateTime& now) {
    if (!at) return {};
    const qint64 seconds = at->secsTo(now);
    if (seconds < sessionsActiveNowSeconds) return QStringLiteral("Active now");
    if (seconds < sessionsHourSeconds) return QStringLiteral("Last active %1 min ago").arg(seconds / 60);
    if (seconds < sessionsDaySeconds) return QStringLiteral("Last active %1 h ago").arg(seconds / sessionsHourSeconds);
    return QStringLiteral("Last active %1 d ago").arg(seconds / sessionsDaySeconds);
}

QString SignedInDevicesScreen::activityOf(const ApiAccountSession& session, const QDateTime& now) {
    const std::optional<qint64> signIns = session.signIns();
    // One sign-in is the ordinary case and is not mentioned; the count appears from 2 on.
    return sessionsJoined({lastSeen(session.lastSeenAt(), now),
                   signIns && *signIns > 1 ? QStringLiteral("Signed in %1 times").arg(*signIns) : QString()});
}

void SignedInDevicesScreen::rebuild() {
    // The subtitle changes only when a list is on show, so during a reload or after an error it
    // keeps the last count.
    if (sessions_ && !loading_ && !error_) {
        header_->setSubtitle(sessionsDevicesCount(int(sessions_->size())));
    }
    loadingView_->setVisible(loading_);
    // Loading comes before an error and an error before the list, so exactly one of the three
    // views is visible.
    errorView_->setVisible(!loading_ && error_);
    if (!loading_ && error_) errorText_->setText(*error_);
    listView_->setVisible(!loading_ && !error_);
    if (!loading_ && !error_) presentList();
}

// Runs once, from the constructor, and builds the parts that stay. presentList later fills this
// device's row, the count and the slot for the other devices.
QWidget* SignedInDevicesScreen::buildList() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(QStringLiteral("This device")));
    column->addSpacing(sessionsLabelGap);
    // Starts with empty lines, since no session is known yet.
    currentRow_ = new SessionRow({}, {}, {}, {}, new sessionsCurrentPill);
    column->addWidget(new SettingsGroup({currentRow_}));
    column->addSpacing(sessionsNoteGap);
    column->addWidget(new StyledText(QStringLiteral("To sign this device out, use Log out on the Account page."),
                                     [] { return AppText::footnote().withColor(&AppColors::textMuted); }, true));
    column->addSpacing(sessionsSectionGap);

    othersCount_ = new StyledText({}, [] {
        AppTextStyle style = AppText::labelXs().withColor(&AppColors::textSecondary);
        style.tabular = true;
        return style;
    });
    column->addWidget(new SectionLabel(QStringLiteral("Other devices"), othersCount_));
    column->addSpacing(sessionsLabelGap);
    othersSlot_ = bareSlot(column);
    column->addSpacing(sessionsButtonGap);
    // Stands outside the slot of the other devices, so it is offered even when this device is the
    // only one.
    auto* everywhere = new AppTextButton(QStringLiteral("Sign out everywhere"), [this] { signOutEverywhere(); });
    everywhere->setColor(ColorRef(&AppColors::textSecondary));
    column->addWidget(everywhere, 0, Qt::AlignHCenter);
    return body;
}

void SignedInDevicesScreen::presentList() {
    const QDateTime now = Clock::current().now();
    // Before the first answer there are no sessions; the page then shows this device with its
    // stand-by texts and no others.
    const QList<ApiAccountSession> sessions = sessions_.value_or(QList<ApiAccountSession>());
    std::optional<ApiAccountSession> current;
    QList<ApiAccountSession> others;
    for (const ApiAccountSession& session : sessions) {
        // The first session marked current fills this device's row. A further one with the mark is
        // listed among the others rather than lost.
        if (session.current() && !current) current = session;
        else others << session;
    }
    const QString title = current ? current->title() : QStringLiteral("This device");
    const QString detail = current && !current->detail().isEmpty() ? current->detail() : QStringLiteral("Orvane Cloud app");
    // This device is in use while the page is open, so its activity is fixed and not taken from
    // the session.
    currentRow_->setLines(title, detail, QStringLiteral("Active now"), current ? current->ip() : QString());
    othersCount_->setText(QString::number(others.size()));
    othersCount_->setAccessibleName(QStringLiteral("%1 other devices").arg(others.size()));

    // Each other session's row holds its own sign-out: the rows follow the sessions as a whole.
    QStringList shown;
    for (const ApiAccountSession& session : others)
        shown << QStringList{session.id(), session.title(), session.detail(), activityOf(session, now), session.ip()}.join(u'\x1f');
    // Both lists are empty at the first call when there is no other device, and the text saying so
    // must still be built; hence the test for others_ as well.
    if (others_ && shown == othersShown_) return;
    if (others_) {
        // Hidden first, so the layout gives the old rows no more room. deleteLater leaves them
        // alive until control returns to the event loop, in case one of their buttons is still
        // handling its click.
        others_->hide();
        others_->deleteLater();
    }
    others_ = buildOthers(others, now);
    othersSlot_->addWidget(others_);
    othersShown_ = shown;
}

QWidget* SignedInDevicesScreen::buildOthers(const QList<ApiAccountSession>& others, const QDateTime& now) {
    // With no other device a sentence takes the place of the rows, and the button that signs out
    // the others is not built at all.
    if (others.isEmpty()) {
        return new StyledText(QStringLiteral("No other device is signed in."),
                              [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    }
    auto* body = new QWidget;
    QVBoxLayout* column = bareColumn(body);
    QList<QWidget*> rows;
    for (const ApiAccountSession& session : others) {
        // Each button carries its own copy of the session, so it does not depend on sessions_,
        // which a reload replaces.
        auto* signOut = new AppTextButton(QStringLiteral("Sign out"), [this, session] { revoke(session); });
        signOut->setColor(ColorRef(&AppColors::error));
        // The buttons all read "Sign out"; the description tells a screen reader which device each
        // belongs to.
        signOut->setAccessibleDescription(session.title());
        rows << new SessionRow(session.title(), session.detail(), activityOf(session, now), session.ip(), signOut);
    }
    column->addWidget(new SettingsGroup(rows));
    column->addSpacing(sessionsButtonGap);
    column->addWidget(new DestructiveButton(QStringLiteral("Sign out other devices"), [this] { revokeOthers(); }, false));
    return body;
}

// Serves both the first load and Retry. Clearing the old error before rebuild puts the spinner in
// its place, and sessions_ keeps its old value until the new list has arrived.
void SignedInDevicesScreen::load() {
    AppState& state = AppScope::read(this);
    loading_ = true;
    error_.reset();
    rebuild();
    actions_.start([&state] { return state.accounts().loadSessions(); },
                   [this](QList<ApiAccountSession> sessions) {
                       if (!stillShown()) return;
                       sessions_ = sorted(std::move(sessions));
                       loading_ = false;
                       rebuild();
                   },
                   [this](const ActionFailure& failure) {
                       if (!failure.refusal || !stillShown()) return;
                       loading_ = false;
                       error_ = failure.refusal->message();
                       rebuild();
                   });
}

// The shared ending of a refused sign-out: the list stays as it was, since sessions are removed
// only after the service agreed.
void SignedInDevicesScreen::refused(const ActionFailure& failure) {
    if (failure.refusal && stillShown()) Toast::show(this, failure.refusal->message(), ToastOptions::failure());
}

// Takes the session by value, because the rows and their buttons may be replaced while the sheet
// is open.
void SignedInDevicesScreen::revoke(ApiAccountSession session) {
    // The state is held weakly, as it may go while the question is open; it is checked again after
    // the answer.
    const QPointer<AppState> state(&AppScope::read(this));
    life_.start(confirmSignOut(this, QStringLiteral("Sign out"),
                               QStringLiteral("That device is signed out immediately. Your cloud phones keep running, and you "
                                              "can sign in again any time."),
                               QStringLiteral("Sign out of %1?").arg(session.title())),
                sessionsDevicesArea, [this, state, session](bool confirmed) {
                    if (!confirmed || !stillShown() || !state) return;
                    const QString id = session.id();
                    actions_.start([state, id] { return state->accounts().revokeSession(id); },
                                   [this, session, id] {
                                       if (!stillShown()) return;
                                       if (sessions_)
                                           sessions_->removeIf([&](const ApiAccountSession& shown) { return shown.id() == id; });
                                       // Also brings the subtitle up to date: from 2 sessions to 1
                                       // it becomes "Only this device".
                                       rebuild();
                                       Toast::show(this, session.title() + QStringLiteral(" signed out"));
                                   },
                                   [this](const ActionFailure& failure) { refused(failure); });
                });
}

void SignedInDevicesScreen::revokeOthers() {
    const QPointer<AppState> state(&AppScope::read(this));
    life_.start(confirmSignOut(this, QStringLiteral("Sign out others"),
                               QStringLiteral("Every device except this one is signed out immediately. Your cloud phones keep "
                                              "running."),
                               QStringLiteral("Sign out other devices?")),
                sessionsDevicesArea, [this, state](bool confirmed) {
                    if (!confirmed || !stillShown() || !state) return;
                    actions_.start([state] { return state->accounts().revokeOtherSessions(); },
                                   [this](qint64 revoked) {
                                       if (!stillShown()) return;
                                       if (sessions_)
                                           sessions_->removeIf([](const ApiAccountSession& shown) { return !shown.current(); });
                                       rebuild();
                                       // The number is the service's own and not the count of rows
                                       // removed, so the two may differ when a device signed in or
                                       // out since the load.
                                       Toast::show(this, revoked == 1 ? QStringLiteral("1 device signed out")
                                                                      : QStringLiteral("%1 devices signed out").arg(revoked));
                                   },
                                   [this](const ActionFailure& failure) { refused(failure); });
                });
}

void SignedInDevicesScreen::signOutEverywhere() {
    const QPointer<AppState> state(&AppScope::read(this));
    life_.start(confirmSignOut(this, QStringLiteral("Sign out everywhere"),
                               QStringLiteral("Every device, this one included, is signed out immediately. Your cloud phones keep "
                                              "running; sign in again to reach them."),
                               QStringLiteral("Sign out everywhere?")),
                sessionsDevicesArea, [this, state](bool confirmed) {
                    if (!confirmed || !stillShown() || !state) return;
                    // The root navigator is looked up now, while the page is still in the window;
                    // after the sign-out the page may be gone and could no longer lead to it.
                    life_.start(signOutEverywhereFrom(state, Navigator::rootOf(this)), sessionsDevicesArea,
                                [this](std::optional<QString> refusal) {
                                    // Only a refusal is reported here. On success the page is
                                    // normally gone, and signOutEverywhereFrom has already shown
                                    // its message on the root.
                                    if (refusal && stillShown()) Toast::show(this, *refusal, ToastOptions::failure());
                                });
                });
}
