/*
 * Reads the wallet's balance, payment switches, activity and cards from the service and turns wire
 * records into the lines that screens show. The session load reads only the payment options;
 * loadWallet() reads them again, then the balance, and refreshes the activity if it is already
 * held. Where an answer is stored, a guard taken before the wait is tested first, and listeners
 * are notified after the change. When the activity route is missing, the lines are rebuilt from
 * invoices, with money in as positive cents and money spent as negative.
 */
#include "state/wallet_area.h"

#include "api/card_tokenizer.h"
#include "api/rest_types.h"
#include "api/rozorodive_api.h"
#include "models/billing_term.h"
#include "models/plan.h"
#include "records/api_coupon_preview.h"
#include "records/api_invoice.h"
#include "records/api_payment_options.h"
#include "records/api_wallet.h"
#include "records/api_wallet_entry.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/log_failure.h"
#include "util/clock.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace {

// Shown as the card label when there is no card, and compared with that label in
// addPaymentMethod(), so both places must use this one text.
const QString noCard = QStringLiteral("None");

bool isPlanKind(const QString& kind) {
    return kind == u"purchase" || kind == u"renewal" || kind == u"upgrade";
}

}  // namespace

// The lambda holds `this` while the connection's context is the state, so the area must stay in
// place for as long as the state can emit the signal.
WalletArea::WalletArea(AppState& state) : state_(state) {
    // Billing events of the realtime channel (renewals, top-ups, refunds) move the balance.
    QObject::connect(&state, &AppState::walletReloadWanted, &state, [this] {
        detach(logFailure(loadWallet(), QStringLiteral("wallet: not reloaded")), QStringLiteral("wallet"));
    });
}

QString WalletArea::newIdempotencyKey() { return RozorOdiveApi::newIdempotencyKey(); }

QCoro::Task<> WalletArea::loadForSession(LoadWave wave) {
    if (wave != LoadWave::third) co_return;
    const auto session = state_.sessionGuard();
    co_await logFailure(loadPaymentOptions(), QStringLiteral("wallet: payment options not loaded"));
    if (!session) co_return;
    startPlayBilling();
}

// Puts the members back to their starting values without notifying. walletReads_ is left counting,
// so a number held by a read still under way is never given out again.
void WalletArea::dropPrivateData() {
    walletCents_.reset();
    walletAvailable_ = true;
    cardPaymentsEnabled_ = true;
    playEnabled_ = true;
    walletEntries_.reset();
    savedCards_.reset();
}

// The label lives in the accounts area and is set without notifying; callers add
// StatePart::accounts to their own notification.
void WalletArea::setCardLabel(const QString& label) { state_.accounts().cardLabel_ = label; }

// The list is kept in the order given, so the caller must put the default card first. The card
// label does not follow it.
void WalletArea::setSavedCards(QList<ApiPaymentMethod> cards) {
    savedCards_ = std::move(cards);
    state_.notifyListeners(StatePart::wallet);
}

// ---- The wallet

QCoro::Task<> WalletArea::loadWallet() {
    const auto session = state_.sessionGuard();
    if (!state_.active()) co_return;
    // Reads overlap (a menu opening, a billing event); an older answer arriving late must not
    // put back a balance a newer read replaced.
    const quint64 read = ++walletReads_;
    try {
        co_await loadPaymentOptions();
    } catch (...) {
        // The balance is worth showing without the options.
    }
    if (!session) co_return;
    std::optional<ApiWallet> wallet;
    try {
        wallet = co_await state_.api().wallet();
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
        // An overtaken read, or one from an ended session, must not switch the wallet off either.
        if (!session || read != walletReads_) co_return;
        walletAvailable_ = false;
        state_.notifyListeners(StatePart::wallet);
        co_return;
    }
    // With two reads overlapping, the first holds 1 and the second raises walletReads_ to 2; the
    // first then finds 1 != 2 and stores nothing, even if the second fails later.
    if (!session || read != walletReads_) co_return;
    walletCents_ = wallet->balanceCents();
    walletAvailable_ = true;
    // An absent key leaves what the payment options said.
    if (wallet->json().contains(QLatin1StringView("card_payments_enabled"))) cardPaymentsEnabled_ = wallet->cardPaymentsEnabled();
    if (wallet->json().contains(QLatin1StringView("play_enabled"))) playEnabled_ = wallet->playEnabled();
    startPlayBilling();
    // Activity is refreshed only if it was loaded before; an empty list counts as loaded. It is
    // not awaited, so the new balance is announced without waiting for it.
    if (walletEntries_) detach(logFailure(loadWalletActivity(), QStringLiteral("wallet: activity not loaded")), QStringLiteral("wallet"));
    state_.notifyListeners(StatePart::wallet);
}

QCoro::Task<> WalletArea::loadPaymentOptions() {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return;
    std::optional<ApiPaymentOptions> options;
    try {
        options = co_await state_.api().paymentOptions();
    } catch (const ApiException& error) {
        // A missing route leaves `options` empty: the switches and the card key stay as they were,
        // and listeners are still notified.
        if (!error.isRouteMissing()) throw;
    }
    if (!alive) co_return;
    if (options) {
        cardPaymentsEnabled_ = options->card();
        playEnabled_ = options->play();
        CardTokenizer::setPublishableKey(options->stripePublishableKey());
    }
    state_.notifyListeners(StatePart::wallet);
}

// ---- Activity

QCoro::Task<> WalletArea::loadWalletActivity() {
    const auto session = state_.sessionGuard();
    if (!state_.active()) co_return;
    std::optional<WalletActivity> activity;
    try {
        activity = co_await state_.api().walletActivity();
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
    }
    if (!session) co_return;
    // The fallback stands here rather than in the handler because C++ does not allow co_await
    // inside a catch block.
    if (!activity) {
        co_await rebuildActivityFromInvoices();
        co_return;
    }
    const QDateTime now = Clock::current().now();
    QList<WalletEntry> lines;
    for (const ApiWalletEntry& entry : activity->entries)
        if (entry.amountCents() != 0) lines << walletEntry(entry, now);
    walletEntries_ = std::move(lines);
    state_.notifyListeners(StatePart::wallet);
}

QCoro::Task<> WalletArea::rebuildActivityFromInvoices() {
    const auto session = state_.sessionGuard();
    const QList<ApiInvoice> invoices = co_await state_.api().invoices();
    if (!session) co_return;
    // One moment for all undated invoices, so they tie in the sort below and keep the service's
    // order.
    const QDateTime now = Clock::current().now();
    QList<WalletEntry> lines;
    for (const ApiInvoice& invoice : invoices) {
        WalletEntry line;
        line.at = invoice.at().value_or(now);
        line.invoiceId = QString();
        line.provider = QString();
        line.paymentMethodId = QString();
        line.cardLast4 = QString();
        if (invoice.kind() == u"topup") {
            // A top-up that is not paid has added nothing to the balance.
            if (invoice.status() != u"paid") continue;
            line.amountCents = invoice.amountCents();
            line.title = QStringLiteral("Money added");
            line.detail = invoice.provider() == u"play"     ? QStringLiteral("Google Play")
                          : invoice.provider() == u"stripe" ? QStringLiteral("Card")
                                                            : QString();
            line.kind = QStringLiteral("topup");
            line.invoiceId = invoice.id();
        } else {
            // Only the part paid from the wallet counts: an invoice of 1500 cents with 400 from
            // the wallet gives a line of -400, and one paid wholly by other means gives none.
            if (invoice.walletCentsUsed() < 1) continue;
            line.amountCents = -invoice.walletCentsUsed();
            line.title = planTerm(invoice.plan(), invoice.term(), QStringLiteral("Phone"));
            line.detail = invoice.deviceName();
        }
        lines << line;
    }
    // Newest first; entries of one moment keep the service's order. Sorted by position rather
    // than with std::stable_sort, whose libstdc++ 12 buffer is a deprecated call under clang.
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    // Positions are sorted, not lines: times 10:00, 12:00, 10:00 give the order 1, 0, 2. Comparing
    // positions on a tie leaves no two elements equal.
    std::sort(order.begin(), order.end(), [&lines](qsizetype a, qsizetype b) {
        return lines[a].at != lines[b].at ? lines[a].at > lines[b].at : a < b;
    });
    QList<WalletEntry> sorted;
    sorted.reserve(lines.size());
    for (const qsizetype at : order) sorted.append(lines[at]);
    walletEntries_ = std::move(sorted);
    state_.notifyListeners(StatePart::wallet);
}

WalletEntry WalletArea::walletEntry(const ApiWalletEntry& entry, const QDateTime& now) {
    // The kind alone is not enough: a renewal that names no plan is titled by the other branch,
    // from its own title or walletTitle().
    const bool planLine = isPlanKind(entry.kind()) && !entry.plan().isEmpty();
    WalletEntry line;
    line.amountCents = entry.amountCents();
    line.at = entry.createdAt().value_or(now);
    if (planLine) {
        line.title = planTerm(entry.plan(), entry.term(), entry.title());
        QStringList parts;
        if (!entry.deviceName().isEmpty()) parts << entry.deviceName();
        // A renewal on a device named Desk reads "Desk · Renewal"; a purchase shows the device
        // name alone.
        if (entry.kind() == u"renewal") parts << QStringLiteral("Renewal");
        if (entry.kind() == u"upgrade") parts << QStringLiteral("Upgrade");
        line.detail = parts.join(QStringLiteral(" · "));
    } else {
        line.title = !entry.title().isEmpty() ? entry.title() : walletTitle(entry);
        line.detail = !entry.detail().isEmpty() ? entry.detail() : entry.deviceName();
    }
    line.kind = entry.kind();
    line.invoiceId = entry.invoiceId();
    line.paymentMethodId = entry.paymentMethodId();
    line.cardLast4 = entry.cardLast4();
    line.provider = entry.provider();
    return line;
}

// Used only when the entry has no title and is not a plan line. An upgrade or renewal arriving
// here therefore has no plan, and shows its term's label or the fallback word.
QString WalletArea::walletTitle(const ApiWalletEntry& entry) {
    const QString kind = entry.kind();
    if (kind == u"topup") return QStringLiteral("Money added");
    if (kind == u"refund") return QStringLiteral("Refund");
    if (kind == u"topup_refund") return QStringLiteral("Top-up refunded");
    if (kind == u"adjustment") return QStringLiteral("Adjustment");
    if (kind == u"upgrade") return planTerm(entry.plan(), entry.term(), QStringLiteral("Upgrade"));
    if (kind == u"renewal") return planTerm(entry.plan(), entry.term(), QStringLiteral("Renewal"));
    // Other kinds without plan and term are named by sign: -250 is "Paid from balance", 250 is
    // "Money added". Zero never comes here, as loadWalletActivity() drops it.
    return planTerm(entry.plan(), entry.term(),
                    entry.amountCents() < 1 ? QStringLiteral("Paid from balance") : QStringLiteral("Money added"));
}

// Joins what is there: plan "pro" without a term gives "Pro", and only the first letter is
// changed. The fallback is used when both are empty.
QString WalletArea::planTerm(const QString& plan, const QString& term, const QString& fallback) {
    QStringList parts;
    if (!plan.isEmpty()) parts << plan.left(1).toUpper() + plan.mid(1);
    if (!term.isEmpty()) parts << BillingTerm::fromApiId(term).label();
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral(" · "));
}

// ---- Money in

QCoro::Task<> WalletArea::topUpWallet(qint64 amountCents, QString idempotencyKey, std::optional<QString> paymentMethodId) {
    const auto session = state_.sessionGuard();
    // Fails before the request, so nothing is charged without a session.
    session.require();
    const ApiWallet wallet = co_await state_.api().topUpWallet(amountCents, idempotencyKey, paymentMethodId);
    if (!session) co_return;
    walletCents_ = wallet.balanceCents();
    state_.notifyListeners(StatePart::wallet);
}

// ---- Cards

QCoro::Task<QList<ApiPaymentMethod>> WalletArea::loadPaymentMethods() {
    const auto session = state_.sessionGuard();
    session.require();
    const QList<ApiPaymentMethod> loaded = co_await state_.api().paymentMethods();
    // Two passes put the default card first and keep the service's order otherwise: A, B
    // (default), C becomes B, A, C. The label below relies on this by taking the first card.
    QList<ApiPaymentMethod> ordered;
    for (const ApiPaymentMethod& card : loaded)
        if (card.isDefault()) ordered << card;
    for (const ApiPaymentMethod& card : loaded)
        if (!card.isDefault()) ordered << card;
    // The caller still gets the list after the session ended, but nothing of it is stored.
    if (!session) co_return ordered;
    savedCards_ = ordered;
    setCardLabel(ordered.isEmpty() ? noCard : ordered.first().label());
    state_.notifyListeners(StatePart::wallet | StatePart::accounts);
    co_return ordered;
}

QCoro::Task<ApiPaymentMethod> WalletArea::addPaymentMethod(CardToken token) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiPaymentMethod card = co_await state_.api().addPaymentMethod(token.brand, token.last4, token.id);
    if (!session) co_return card;
    // The label moves to the new card if there was none or if it is the default; otherwise it
    // stays with the current card.
    if (state_.accounts().cardLabel() == noCard || card.isDefault()) setCardLabel(card.label());
    state_.notifyListeners(StatePart::wallet | StatePart::accounts);
    co_return card;
}

QCoro::Task<> WalletArea::removePaymentMethod(QString paymentMethodId) {
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().deletePaymentMethod(paymentMethodId);
    if (!session) co_return;
    // Neither savedCards_ nor the card label changes here: the screen hands its list to
    // setSavedCards(), and loadPaymentMethods() sets both.
    state_.notifyListeners(StatePart::wallet);
}

QCoro::Task<ApiCouponPreview> WalletArea::previewCoupon(QString code, Plan plan, BillingTerm term) {
    const auto session = state_.sessionGuard();
    session.require();
    // Spaces around a typed code are dropped, and a term without a wire id is previewed as
    // "month". Nothing is stored, so the session is not tested again after the answer.
    co_return co_await state_.api().previewCoupon(code.trimmed(), plan.id, term.apiId().value_or(QStringLiteral("month")));
}
