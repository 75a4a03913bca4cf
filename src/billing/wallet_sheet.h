#pragma once

#include "models/billing_term.h"
#include "models/plan.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

// The wallet's chip in the store's compact header. The wallet sheet it opens is not built
// yet, so the chip takes no space.
class WalletChip : public QWidget {
    Q_OBJECT
public:
    WalletChip(const Plan& plan, BillingTerm term, QWidget* parent = nullptr);
    void set(const Plan& plan, BillingTerm term);

private:
    Plan plan_;
    BillingTerm term_;
};

// The wallet sheet for an order of `plan` and `term`; until it is built, adding money.
QCoro::Task<> showWalletSheet(QWidget* context, Plan plan, BillingTerm term);
