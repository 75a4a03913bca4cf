/*
 * Lists phones that have stopped or are about to, with ways to renew, top up or dismiss each.
 * renewalsOf() picks them from the state for whoever places the panel; the panel then drops the
 * snoozed ones and shows up to maxRows rows, with a "more" line for the rest. Nothing is built
 * until the stored snoozes were read: followSnooze() sets snooze_, subscribes to the state and
 * starts the first rebuild(). New phones, state changes, both timers and edited snoozes lead back
 * to rebuild(), which reuses rows and lays out again when something moved.
 */
#include "billing/renewal_panel.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "storage/local_store.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/iso_time.h"
#include "widgets/app_menu.h"
#include "widgets/app_text_button.h"
#include "widgets/toast.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <functional>

namespace {

const QString renewalPanelArea = QStringLiteral("billing[renewals]");

// The stored snoozes; none when unreadable.
QCoro::Task<std::optional<QJsonObject>> storedSnooze() {
    // Any failure to read counts as no snoozes, so the panel still gets its first build.
    try {
        co_return co_await LocalStore::readObject(LocalStore::renewalSnooze);
    } catch (...) {
        co_return std::nullopt;
    }
}
const QString snoozeRowsKey = QStringLiteral("rows");
// The values of the two menu entries, by which dismissAs() tells them apart.
const QString laterValue = QStringLiteral("later");
const QString neverValue = QStringLiteral("never");

constexpr int renewalPanelPadding = 4;
constexpr int renewalMoreLeft = 76;             // its text lines up with the rows' names
constexpr int renewalMoreBottom = 6;

// The panel is one container for screen readers, its rows and buttons inside it.
class RenewalPanelAccessible final : public QAccessibleWidget {
public:
    explicit RenewalPanelAccessible(QWidget* panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}
};

// Qt offers objects of all kinds to an installed factory; null leaves the others to the remaining
// factories.
QAccessibleInterface* renewalPanelFactory(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<RenewalPanel*>(object)) return new RenewalPanelAccessible(panel);
    return nullptr;
}

void installRenewalPanelAccessible() {
    // A static local is initialised once, so however many panels are made, the factory is
    // installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(renewalPanelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString moreText(qsizetype more) {
    return more == 1 ? QStringLiteral("And 1 more phone") : QStringLiteral("And %1 more phones").arg(more);
}

}  // namespace

RenewalPanel::RenewalPanel(QList<RozorOdive> phones, Actions actions, QWidget* parent)
    : QWidget(parent), phones_(std::move(phones)), actions_(std::move(actions)) {
    installRenewalPanelAccessible();
    setAccessibleName(QStringLiteral("Renewals"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    hide();   // nothing shows until the snoozes were read
    // Once placed: a store that answers at once would otherwise build us before we know the
    // state above us.
    QMetaObject::invokeMethod(this, [this] { readSnooze(); }, Qt::QueuedConnection);
}

RenewalPanel::~RenewalPanel() = default;

// ---- Which phones

qint64 RenewalPanel::shortCents(const RozorOdive& phone, const AppState& state) {
    // A price of 1200 gives 0 with a balance of 2000, 700 with 500 and 1500 with -300. With no
    // wallet, or a balance not read yet, nothing is known to be missing, which also gives 0.
    const WalletArea& wallet = state.wallet();
    if (!wallet.walletAvailable() || !wallet.walletCents()) return 0;
    // A negative balance is not raised to 0: the debt adds to what is missing.
    return std::max<qint64>(0, phone.termPriceCents() - *wallet.walletCents());
}

QList<RozorOdive> RenewalPanel::renewalsOf(const AppState& state) {
    const QStringList& hidden = state.subscriptions().renewalHidden();
    const QDateTime now = Clock::current().now();
    // Pointers first: this runs on every change of a phone, and only the phones listed are copied.
    QList<const RozorOdive*> expired;
    QList<const RozorOdive*> ending;
    for (const RozorOdive& phone : state.phones().devices()) {
        if (hidden.contains(phone.id)) continue;
        // Listed whatever its auto-renew setting and however long ago it ended.
        if (phone.status == DeviceStatus::expired) {
            expired << &phone;
            continue;
        }
        // Auto-renew will handle this one. The phone is measured against the whole balance by
        // itself, without regard to what other phones will take.
        if (phone.autoRenew && shortCents(phone, state) <= 0) continue;
        // Either 1 to 3 days left, or the last day with paid time still ahead. At 0 days and with
        // the paid time over, a phone is listed once its status is expired.
        const bool inWindow = (phone.daysLeft >= 1 && phone.daysLeft <= 3) || (phone.daysLeft <= 0 && phone.paidUntil > now);
        if (inWindow) ending << &phone;
    }
    // Phones that tie keep the account's order, which is their order in the one list they point into.
    std::sort(ending.begin(), ending.end(), [](const RozorOdive* x, const RozorOdive* y) {
        if (x->daysLeft != y->daysLeft) return x->daysLeft < y->daysLeft;
        if (x->paidUntil != y->paidUntil) return x->paidUntil < y->paidUntil;
        // std::sort is not stable, so without this last rule tied phones could change places
        // between two calls.
        return std::less<>()(x, y);
    });
    QList<RozorOdive> listed;
    listed.reserve(expired.size() + ending.size());
    // Stopped phones come first, then the ending ones by time left. The copies are made here
    // because the pointers lead into the state's own list, which may change later.
    for (const RozorOdive* phone : expired) listed << *phone;
    for (const RozorOdive* phone : ending) listed << *phone;
    return listed;
}

// The order of the tests sets the priority: a stopped phone stays "stopped" whatever the balance,
// and without auto-renew the balance is not looked at. With it, one missing cent is enough to ask
// for a top-up, or for action where the pane offers no top-ups.
RenewalNeed RenewalPanel::needOf(const RozorOdive& phone, const AppState& state) const {
    if (phone.status == DeviceStatus::expired) return RenewalNeed::stopped;
    if (!phone.autoRenew) return RenewalNeed::act;
    if (shortCents(phone, state) < 1) return RenewalNeed::none;
    return actions_.onTopUp ? RenewalNeed::topUp : RenewalNeed::act;
}

// Names the phone and its paid time, so a snooze holds for one paid period: once renewed, the
// phone has another token and the old entry no longer matches.
QString RenewalPanel::token(const RozorOdive& phone) { return phone.id + u'@' + isoTimeText(phone.paidUntil); }

// The pointer leads into shown_, which rebuild() clears, so it must not be kept across one.
const RozorOdive* RenewalPanel::phoneById(const QString& id) const {
    for (const RozorOdive& phone : shown_)
        if (phone.id == id) return &phone;
    return nullptr;
}

void RenewalPanel::setPhones(QList<RozorOdive> phones, Actions actions) {
    phones_ = std::move(phones);
    actions_ = std::move(actions);
    rebuild();
}

QList<RenewalRow*> RenewalPanel::rows() const {
    QList<RenewalRow*> rows;
    for (const Shown& shown : rows_) rows << shown.row;
    return rows;
}

// ---- The build

void RenewalPanel::rebuild() {
    // Until the snoozes are read, setPhones() just stores its arguments; the first rebuild from
    // followSnooze() picks them up.
    if (!snooze_) return;
    const QDateTime now = Clock::current().now();
    shown_.clear();
    // The tokens are texts of a date: made only when there are snoozes to find them in.
    for (const RozorOdive& phone : phones_) {
        const auto until = snooze_->isEmpty() ? snooze_->cend() : snooze_->constFind(token(phone));
        // A snooze that ends exactly now no longer hides its phone, so the rebuild started by the
        // wake timer brings it back.
        if (until == snooze_->cend() || !(*until > now)) shown_ << phone;
    }
    // Both timers are set before the early return below, since they must follow the new list even
    // when nothing on screen moves.
    updateTicker();
    updateWake(now);

    const AppState& state = AppScope::read(this);
    const WalletArea& wallet = state.wallet();
    const std::optional<qint64> balance = wallet.walletAvailable() ? wallet.walletCents() : std::nullopt;
    const RenewalNeed toneBefore = tone_;
    tone_ = RenewalNeed::none;
    // Whether anything shown moves: a rebuild that changes nothing (most of the pane's refreshes)
    // costs no layout and no paint.
    bool moved = false;
    QList<Shown> rows;
    for (const RozorOdive& phone : shown_) {
        const RenewalNeed need = needOf(phone, state);
        // Relies on the order of the enum: the more pressing need must be the smaller value and
        // "none" the largest, as the search starts from it.
        tone_ = std::min(tone_, need);
        // Not a break: phones past the last row still count for the tone.
        if (rows.size() == maxRows) continue;
        const qint64 shortfall = shortCents(phone, state);
        // Reused rows are taken out of rows_, so those left after the loop belong to phones that
        // went. With rows A, B, C and new phones B, C, row B is found in second place, which
        // counts as a move, and A is left over.
        const auto kept = std::find_if(rows_.begin(), rows_.end(), [&](const Shown& shown) { return shown.id == phone.id; });
        if (kept != rows_.end()) {
            moved |= kept != rows_.begin();   // the rows before it left or came after it
            // |= evaluates its right side even when moved is already true; with || the row would
            // miss its update.
            moved |= kept->row->setPhone(phone, need, shortfall, balance);
            rows << *kept;
            // The entry was copied into the new list first, as erasing ends the iterator.
            rows_.erase(kept);
        } else {
            moved = true;
            rows << Shown{phone.id, makeRow(phone, need, shortfall, balance)};
        }
    }
    moved |= !rows_.isEmpty() || tone_ != toneBefore;
    // Later: a leaving row may be the one whose press led here.
    for (const Shown& gone : std::as_const(rows_)) {
        gone.row->hide();
        gone.row->deleteLater();
    }
    rows_ = rows;

    const qsizetype more = shown_.size() - rows_.size();
    if (more > 0) {
        if (!more_) {
            // Made on first need, then hidden and shown again. It looks up the action when
            // pressed, so one replaced by setPhones() takes effect.
            more_ = new AppTextButton(QString(), [this] {
                if (actions_.onShowAll) actions_.onShowAll();
            }, this);
            moved = true;
        }
        const QString label = moreText(more);
        // Compared before the two calls below, which would make both conditions false.
        moved |= more_->isHidden() || more_->label() != label;
        more_->setLabel(label);
        more_->show();
    } else if (more_ && !more_->isHidden()) {
        more_->hide();
        moved = true;
    }
    // Comes before placeRows(), which reads empty_ to choose the height, and before the return.
    setEmpty(shown_.isEmpty());
    if (!moved) return;
    placeRows();
    update();
}

RenewalRow* RenewalPanel::makeRow(const RozorOdive& phone, RenewalNeed need, qint64 shortfall, std::optional<qint64> balance) {
    // The callbacks keep the id and look the phone up when pressed, because a row outlives many
    // rebuilds and its phone's data may have changed or gone by then.
    const QString id = phone.id;
    RenewalRow::Actions actions;
    actions.open = life_.guard([this, id] {
        const RozorOdive* shown = phoneById(id);
        if (!shown || !actions_.onRenew) return;
        const RozorOdive phone = *shown;   // the action may rebuild us
        actions_.onRenew(phone);
    });
    // Asks the panel's action of the moment: the pane may start or stop offering top-ups.
    actions.topUp = life_.guard([this](qint64 cents) {
        if (actions_.onTopUp) actions_.onTopUp(cents);
    });
    actions.dismiss = life_.guard([this, id](QWidget* context) {
        if (const RozorOdive* shown = phoneById(id)) dismiss(context, *shown);
    });
    auto* row = new RenewalRow(phone, need, shortfall, balance, std::move(actions), this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    row->show();
    return row;
}

void RenewalPanel::setEmpty(bool empty) {
    // Listeners hear of a real change alone, not of each rebuild.
    if (empty == empty_) return;
    empty_ = empty;
    setVisible(!empty);
    emit shownChanged();
}

void RenewalPanel::updateTicker() {
    // Rings of phones on their last day count hours and minutes: they move every minute.
    const bool wanted = std::any_of(shown_.begin(), shown_.end(), [](const RozorOdive& phone) {
        return phone.status != DeviceStatus::expired && phone.daysLeft <= 0;
    });
    // A running ticker is left as it is: starting it again at each rebuild would keep pushing its
    // next tick away.
    if (wanted && !ticker_) {
        ticker_ = Clock::current().createTimer(this);
        connect(ticker_, &ClockTimer::timeout, this, &RenewalPanel::rebuild);
        ticker_->start(tickEvery);
    } else if (!wanted && ticker_) {
        ticker_->stop();
        ticker_->deleteLater();   // we may be inside its tick
        ticker_ = nullptr;
    }
}

void RenewalPanel::updateWake(const QDateTime& now) {
    // A snooze ends while the app runs: wake at the earliest one still to end.
    std::optional<QDateTime> earliest;
    for (const QDateTime& until : std::as_const(*snooze_))
        if (until > now && (!earliest || until < *earliest)) earliest = until;
    // Nothing left to wait for: the timer stops but is kept for the next snooze.
    if (!earliest) {
        if (wake_) wake_->stop();
        return;
    }
    if (!wake_) {
        wake_ = Clock::current().createTimer(this);
        wake_->setSingleShot(true);
        connect(wake_, &ClockTimer::timeout, this, &RenewalPanel::rebuild);
    }
    // One shot to the nearest end, such as 90000 ms for a snooze with 90 seconds left. The rebuild
    // it starts comes back here and sets the next one.
    wake_->start(std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(*earliest))));
}

// ---- Layout and drawing

void RenewalPanel::placeRows() {
    const int w = width();
    inColumns_ = w >= columnsFromWidth && rows_.size() > 1;
    const int inner = w - 2 * renewalPanelPadding;
    int y = renewalPanelPadding;
    if (inColumns_) {
        // Divides by maxRows even when fewer rows are shown, so a column's place stays empty
        // instead of widening the others. With three columns and a width of 900, inner is 892 and
        // a column (892 - 2) / 3 = 296, starting at 4, 301 and 598.
        const int column = (inner - (maxRows - 1)) / maxRows;
        int height = 0;
        // The tallest row sets the height for all, so the columns end on one line.
        for (const Shown& shown : std::as_const(rows_)) height = std::max(height, shown.row->heightForWidth(column));
        for (qsizetype i = 0; i < rows_.size(); ++i)
            rows_[i].row->setGeometry(renewalPanelPadding + int(i) * (column + 1), y, column, height);
        y += height;
    } else {
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            const int height = rows_[i].row->heightForWidth(inner);
            rows_[i].row->setGeometry(renewalPanelPadding, y, inner, height);
            // One pixel between two rows is left for the divider that paintEvent() draws; the last
            // row has none after it.
            y += height + (i + 1 < rows_.size() ? 1 : 0);
        }
    }
    if (more_ && !more_->isHidden()) {
        const QSize hint = more_->sizeHint();
        more_->setGeometry(renewalMoreLeft, y, std::min(hint.width(), w - renewalMoreLeft - renewalPanelPadding), hint.height());
        y += hint.height() + renewalMoreBottom;
    }
    const int height = empty_ ? 0 : y + renewalPanelPadding;
    // The second test catches a panel that happens to have this height without being fixed at it.
    if (height != this->height() || maximumHeight() != height) setFixedHeight(height);
}

// Any width: the rows follow it, and the height follows the rows.
QSize RenewalPanel::sizeHint() const { return {0, height()}; }

void RenewalPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // placeRows() sets the height itself, so a change of height alone must not lead back into it.
    if (event->oldSize().width() != event->size().width()) placeRows();
}

void RenewalPanel::paintEvent(QPaintEvent*) {
    if (empty_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = RenewalRow::toneOf(tone_).resolve();
    border.setAlphaF(border.alphaF() * borderAlpha);
    // Half a pixel inwards, so the one-pixel line falls on whole pixels and is not blurred across
    // two: a width of 100 runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(box, radius, radius);

    // The dividers are filled one-pixel rectangles on whole coordinates and need no smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::divider());
    if (inColumns_) {
        // Between all three columns, an empty one too, from the panel's edge down to the
        // "more" line or the other edge.
        const QRect first = rows_.front().row->geometry();
        const int bottom = more_ && !more_->isHidden() ? first.bottom() : height() - 2;
        // The lines fall in the gaps left by placeRows(): with the first column at 4 and 296 wide,
        // they stand at x 300 and 597. Starting at y 1, they stay clear of the border.
        for (int i = 1; i < maxRows; ++i)
            p.drawRect(QRect(first.left() + i * (first.width() + 1) - 1, 1, 1, bottom));
    } else {
        for (qsizetype i = 0; i + 1 < rows_.size(); ++i) {
            const QRect row = rows_[i].row->geometry();
            // QRect::bottom() is the last pixel inside the row, so one further is the gap.
            p.drawRect(QRect(dividerIndentLeft, row.bottom() + 1, width() - dividerIndentLeft - dividerIndentRight, 1));
        }
    }
}

// ---- Snoozes

void RenewalPanel::readSnooze() {
    // A failed read arrives as an empty optional and takes the same path as a good one.
    life_.start(storedSnooze(), renewalPanelArea, [this](std::optional<QJsonObject> stored) { followSnooze(stored); });
}

void RenewalPanel::followSnooze(const std::optional<QJsonObject>& stored) {
    QHash<QString, QDateTime> map;
    const QDateTime now = Clock::current().now();
    const QJsonValue rows = stored ? stored->value(snoozeRowsKey) : QJsonValue();
    if (rows.isObject()) {
        const QJsonObject members = rows.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            // A value that is not a string is turned into text as well, and the parser decides
            // whether it is a time.
            const QString text = it.value().isString() ? it.value().toString() : it.value().toVariant().toString();
            const std::optional<QDateTime> until = parseIsoTime(text);
            // Entries that cannot be read or have ended are left out one by one; the rest still
            // count.
            if (until && *until > now) map.insert(it.key(), *until);
        }
    }
    // Set even when the map is empty: having a value at all is what lets rebuild() run.
    snooze_ = std::move(map);
    // From here on the panel follows the balance and the hidden set itself too, so it is right
    // wherever it is placed; its phones come from whoever places it.
    AppScope::of(this, StatePart::session | StatePart::wallet | StatePart::subscriptions, [this] { rebuild(); });
    rebuild();
}

void RenewalPanel::writeSnooze(QHash<QString, QDateTime> map) {
    const QDateTime now = Clock::current().now();
    // Ended snoozes are dropped at each write, so the stored document does not keep growing.
    map.removeIf([&](const auto& entry) { return !(entry.value() > now); });
    QJsonObject rows;
    for (auto it = map.cbegin(); it != map.cend(); ++it) rows.insert(it.key(), isoTimeText(it.value()));
    // The panel changes at once and does not wait for the store. The JSON rows were filled above
    // because the map is moved away here.
    snooze_ = std::move(map);
    rebuild();
    const QJsonObject document{{snoozeRowsKey, rows}};
    // A lost write only brings a snoozed phone back at the next start.
    detach(quietly(LocalStore::write(LocalStore::renewalSnooze, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)))),
           renewalPanelArea);
}

void RenewalPanel::dismiss(QWidget* context, const RozorOdive& phone) {
    QPointF corner;
    // The lower right corner of the pressed widget, in window coordinates. Without a widget of
    // some size the corner stays at 0, 0.
    if (context && !context->size().isEmpty()) corner = context->mapTo(context->window(), QPointF(context->width(), context->height()));
    const QList<AppMenuEntry> entries{AppMenuEntry::action(QStringLiteral("Not now"), laterValue, &AppIcons::clock),
                                      AppMenuEntry::action(QStringLiteral("Never"), neverValue, &AppIcons::close)};
    AppMenuOptions options;
    options.width = menuWidth;
    // Taking off menuWidth lines the menu's right edge up with the button's: a corner at x 400 and
    // a menu 180 wide would start at 220. The phone is captured by value, since shown_ may be
    // rebuilt while the menu is open.
    life_.start(showAppMenu(this, QPointF(corner.x() - menuWidth, corner.y() + menuGap), entries, options), renewalPanelArea,
                [this, phone](const QVariant& chosen) {
                    // An invalid value means the menu closed without a choice.
                    if (chosen.isValid()) dismissAs(chosen.toString(), phone);
                });
}

void RenewalPanel::dismissAs(const QString& choice, const RozorOdive& phone) {
    if (choice == laterValue) {
        if (!snooze_) return;
        QHash<QString, QDateTime> map = *snooze_;
        const QString key = token(phone);
        // Inserting replaces an earlier snooze under the same token, so the time starts anew.
        map.insert(key, Clock::current().now().addSecs(snoozeFor.count()));
        writeSnooze(std::move(map));
        Toast::Options toast;
        toast.icon = &AppIcons::clock;
        toast.actionLabel = QStringLiteral("Undo");
        // Keeps the token and not the phone, so Undo removes this very entry even if the phone was
        // renewed meanwhile.
        toast.onAction = life_.guard([this, key] {
            if (!snooze_) return;
            QHash<QString, QDateTime> now = *snooze_;   // as it stands when undone
            now.remove(key);
            writeSnooze(std::move(now));
        });
        Toast::show(this, phone.name + QStringLiteral(" is hidden until tomorrow"), std::move(toast));
    } else if (choice == neverValue) {
        QPointer<AppState> state(&AppScope::read(this));
        const QString id = phone.id;
        // Nothing is rebuilt here: renewalsOf() reads the hidden set, so the row leaves when the
        // panel is next given its phones.
        detach(state->subscriptions().setRenewalHidden(id, true), renewalPanelArea);
        Toast::Options toast;
        toast.actionLabel = QStringLiteral("Undo");
        toast.duration = neverUndoFor;
        // Holds the state and the id instead of the panel, so Undo still works once the panel has
        // gone.
        toast.onAction = [state, id] {
            if (state) detach(state->subscriptions().setRenewalHidden(id, false), renewalPanelArea);
        };
        Toast::show(this, phone.name + QStringLiteral("'s renewals won't show here"), std::move(toast));
    }
}
