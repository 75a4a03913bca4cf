#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "records/api_coupon_preview.h"
#include "util/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// How a submission ended.
enum class PurchaseEnd { backedOut, created, refused, regionSoldOut };

// What one submission buys.
struct PurchaseOrder {
    QString androidVersion;                     // "Android 14"
    std::optional<ApiCouponPreview> coupon;
    QStringList names;                          // one per phone; their count is the quantity
    Plan plan;
    Region region;
    BillingTerm term;
    bool inSheet = false;                       // the checkout is a sheet, not the store's panel
    std::function<void()> retry;                // offered after a network failure
    // Where the phones land: the widget whose nearest navigator takes the provisioning screen
    // (the store page under a sheet); the checkout itself when none.
    QWidget* landing = nullptr;
};

// Turns a confirmed order into phones, one create request after another, each with its own
// idempotency key. The keys survive a retry of the same order, so a lost answer never buys a
// phone twice; they are dropped on success, on refusals that settle the order and whenever
// the order changes.
class Purchase : public QObject {
    Q_OBJECT
public:
    explicit Purchase(QObject* parent = nullptr);

    // `context` is the checkout: the verification sheet, toasts and landing start from it, and
    // "still shown" means it is.
    QCoro::Task<PurchaseEnd> submit(QWidget* context, PurchaseOrder order, AppState& state);
    // The next submission takes fresh keys; a running one keeps its own.
    void orderChanged() { keys_.clear(); }

    const QStringList& keys() const { return keys_; }

private:
    // `dropKeys` clears the keys while the purchase lives.
    static QCoro::Task<PurchaseEnd> run(std::function<void()> dropKeys, QPointer<QWidget> context, PurchaseOrder order,
                                        QPointer<AppState> state, QStringList keys);

    QStringList keys_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
