#pragma once

#include "models/billing_term.h"
#include "models/plan.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

// "Billing term": the terms of a phone's plan with their prices, the terms on sale first, the
// current one marked. Pressing a row closes the sheet with that term.
class BillingTermSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Billing term");
    static inline const QString subtitle = QStringLiteral("Applies from the next renewal.");
    static inline const QString allTermsLabel = QStringLiteral("All terms");
    static inline const QString onSaleLabel = QStringLiteral("ON SALE");

    BillingTermSheet(BillingTerm current, Plan plan, QWidget* parent = nullptr);

    // The terms listed: the plan's offers in its order, or every supported term without any.
    static QList<BillingTerm> termsOf(const Plan& plan);
    // Those of termsOf(plan) whose offer is on sale.
    static QList<BillingTerm> termsOnSale(const Plan& plan);
    // "One term is discounted" / "<n> terms are discounted".
    static QString saleHeading(int count);
    // The row's status line: the sale label or "<n>% off", "Save <n>%", "Short-term rate", or "".
    static QString statusOf(BillingTerm term, const Plan& plan);
};

// Shows the sheet over the window of `context`. After it has closed with a term (the current
// one too), calls `onPicked` with it; a dismissal calls nothing. `onPicked` runs even when
// `context` has gone meanwhile, so it guards what it captures.
QCoro::Task<> showBillingTermSheet(QWidget* context, BillingTerm current, std::function<void(BillingTerm)> onPicked,
                                   Plan plan);
