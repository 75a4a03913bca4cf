/*
 * Creates the phones of an order by sending one request per name, in list order, and stops at the
 * first that fails or is backed out of. submit() makes up the missing idempotency keys and hands a
 * copy of them to run(), a static coroutine that works on copies and guarded pointers, so the
 * checkout and the Purchase may go while it waits. Before its first wait, run() takes a
 * PurchaseReach, through which toasts and landings go later. Phones already created count as a
 * success whatever ends the loop.
 */
#include "billing/purchase.h"

#include "api/api_exception.h"
#include "billing/checkout_parts.h"
#include "billing/top_up_sheet.h"
#include "models/rozor_odive.h"
#include "phones/provisioning_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "signin/verify_email.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/announce.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/toast.h"

#include <QWidget>

namespace {

// Where one submission lands and reports, taken when it starts so that both still work after
// the checkout has closed.
struct PurchaseReach {
    // Guarded pointers turn null when their widget is deleted, which is how a late landing learns
    // that its target has gone.
    QPointer<Navigator> nearest;
    QPointer<Navigator> root;
    QPointer<AppShell> shell;
    QPointer<OverlayLayer> overlay;
    QPointer<ModalRoute> sheet;   // the checkout's own, when it is a sheet

    // A given landing widget decides the navigators, shell and overlay. The sheet is looked up
    // from the checkout itself, since that is the one to close.
    static PurchaseReach of(QWidget* context, QWidget* landing) {
        QWidget* from = landing ? landing : context;
        return {Navigator::of(from), Navigator::rootOf(from), AppShell::of(from), OverlayLayer::rootOf(from),
                context ? ModalRoute::of(context) : nullptr};
    }

    // Takes ownership of the screen: with no navigator left to hand it to, it is deleted here.
    void push(QWidget* screen) const {
        if (nearest && Navigator::holds(nearest)) nearest->push(screen);
        else delete screen;
    }

    // Prefers the shell in place and just switches its tab. Failing that, a visible root navigator
    // gets a new shell instead of all its screens; with neither, nothing happens.
    void home() const {
        if (shell && Navigator::holds(shell)) shell->select(ShellTab::devices);
        else if (root && root->isVisible()) root->replaceAll(new AppShell(ShellTab::devices));
    }

    void toast(ToastOptions options, const QString& text) const { Toast::showIn(overlay, text, std::move(options)); }
};

bool purchaseShown(const QPointer<QWidget>& context) { return context && Navigator::holds(context); }

// Lands after phones were created: one phone ordered opens its provisioning screen (in place
// of the sheet), several bring the phones tab forward.
void purchaseLand(const PurchaseReach& reach, const QPointer<QWidget>& context, bool inSheet, int ordered, const RozorOdive& first) {
    // Stays null when the checkout is not a sheet, has gone or is closing already, so a sheet is
    // not closed twice.
    ModalRoute* route = inSheet && context && reach.sheet && !reach.sheet->isClosing() ? reach.sheet.data() : nullptr;
    // The number ordered decides, not the number created: an order for three that yields one phone
    // still goes to the phones tab.
    if (ordered == 1) {
        if (route) route->close();
        reach.push(new ProvisioningScreen(first.id));
        return;
    }
    if (route) route->close();
    reach.home();
}

QString purchaseRefusal(const ApiException& error, const Plan& plan) {
    if (error.isDeviceLimitReached()) return QStringLiteral("You've reached the device limit. Contact support");
    if (error.isRootNotAvailable())
        return QStringLiteral("Root isn't available on %1. Nothing was charged. Turn root off to continue").arg(plan.name);
    if (error.isRegionUnavailable())
        return QStringLiteral("No capacity in that region right now. Nothing was charged. Pick another one");
    return error.message();
}

// Runs detached, so it holds a guarded pointer and tests it before use.
QCoro::Task<> purchaseRegions(QPointer<AppState> state) {
    if (state) co_await state->catalogue().refreshRegions();
}

}  // namespace

Purchase::Purchase(QObject* parent) : QObject(parent) {}

// Keys are added up to the number of names, and those left from an earlier try keep their index:
// two kept keys and three names make one new key. Phone i is thus asked for again under key i.
QCoro::Task<PurchaseEnd> Purchase::submit(QWidget* context, PurchaseOrder order, AppState& state) {
    while (keys_.size() < order.names.size()) keys_ << WalletArea::newIdempotencyKey();
    return run(life_.guard([this] { keys_.clear(); }), context, std::move(order), &state, keys_);
}

QCoro::Task<PurchaseEnd> Purchase::run(std::function<void()> dropKeys, QPointer<QWidget> context, PurchaseOrder order,
                                       QPointer<AppState> state, QStringList keys) {
    // order.landing is a plain pointer, so it is read here, before the first wait, and not again.
    const PurchaseReach reach = PurchaseReach::of(context, order.landing);
    const int ordered = int(order.names.size());
    const QString coupon = order.coupon ? order.coupon->code() : QString();
    QList<RozorOdive> created;
    for (int i = 0; i < ordered; ++i) {
        // Without the state no request can be sent, but phones made so far are still announced and
        // landed after the loop.
        if (!state) break;
        std::function<QCoro::Task<RozorOdive>()> create = [state, order, coupon, key = keys.value(i), name = order.names.value(i)] {
            return state->phones().createDevice(order.androidVersion, coupon, key, name, order.plan, order.region, order.term);
        };
        // The error is copied out of the handler because co_await is not allowed inside a catch
        // block, and the handling below needs one.
        std::optional<ApiException> failure;
        VerifiedResult<RozorOdive> phone;
        try {
            phone = co_await requireVerifiedEmail<RozorOdive>(context, create, QStringLiteral("buy"));
        } catch (const ApiException& error) {
            failure = error;
        }
        // Part of the order went through, so its keys are used up and go whatever the error was.
        // If the second of three requests fails, the toast says 1 of 3 and the end is still
        // "created".
        if (failure && !created.isEmpty()) {
            dropKeys();
            reach.toast(ToastOptions::warning(), QStringLiteral("%1 of %2 phones created. Nothing was charged for the rest: %3")
                                                     .arg(created.size())
                                                     .arg(ordered)
                                                     .arg(failure->message()));
            purchaseLand(reach, context, order.inSheet, ordered, created.first());
            co_return PurchaseEnd::created;
        }
        if (failure) {
            // A checkout no longer on screen gets no toast and no top-up sheet, and the keys stay
            // as they are.
            if (!purchaseShown(context)) co_return PurchaseEnd::refused;
            const bool unavailable = failure->isRegionUnavailable();
            // Other failures keep the keys. After a network error the request may have arrived,
            // and the repeat has to carry the same key.
            if (unavailable || failure->isInsufficientBalance() || failure->isRootNotAvailable() ||
                failure->isIdempotencyConflict())
                dropKeys();
            if (unavailable) detach(purchaseRegions(state), QStringLiteral("billing[purchase]"));
            if (failure->isInsufficientBalance()) {
                // No phone was created on this path, so the whole order is still to be paid: 3
                // phones at 500 cents ask for 1500.
                co_await showTopUpForShortfall(context, ordered * orderCents(order.plan, order.term, order.coupon), *failure);
                co_return PurchaseEnd::refused;
            }
            ToastOptions options = ToastOptions::failure();
            if (failure->isNetwork()) {
                options.actionLabel = QStringLiteral("Try again");
                options.onAction = order.retry;
            }
            reach.toast(std::move(options), purchaseRefusal(*failure, order.plan));
            co_return unavailable ? PurchaseEnd::regionSoldOut : PurchaseEnd::refused;
        }
        // An empty result without an error means the user backed out of the verification. With
        // phones already made, the loop ends and they are reported as a completed purchase.
        if (!phone) {
            if (created.isEmpty()) co_return PurchaseEnd::backedOut;
            break;
        }
        created << *phone;
    }
    if (created.isEmpty()) co_return PurchaseEnd::refused;   // the state went before anything was bought
    dropKeys();
    if (purchaseShown(context)) {
        announce(context, created.size() == 1
                              ? QStringLiteral("Purchase complete. %1 is being set up").arg(created.first().name)
                              : QStringLiteral("Purchase complete. %1 phones are being set up").arg(created.size()));
    }
    purchaseLand(reach, context, order.inSheet, ordered, created.first());
    co_return PurchaseEnd::created;
}
