#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppIcon;
class AppState;
class PressScale;
class StyledText;
class TermPrice;

// The narrow store's bar at the bottom: what is ordered, how it renews, whether the region has
// room, the price due today, and the action button the store gives it.
class SummaryBar : public QWidget {
    Q_OBJECT
public:
    explicit SummaryBar(QWidget* button, QWidget* parent = nullptr);

    void set(const Plan& plan, BillingTerm term, bool outOfStockEverywhere, const std::optional<Region>& region, bool inStock);
    QString availabilityText() const;
    QString titleText() const;
    static QString availability(const Plan& plan, bool outOfStockEverywhere, const std::optional<Region>& region, bool inStock);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* title_;
    StyledText* renewal_;
    AppIcon* icon_;
    StyledText* availability_;
    TermPrice* price_;
    bool available_ = true;
};

// A panel of the wide store's side column.
class SummaryPanel : public QWidget {
    Q_OBJECT
public:
    SummaryPanel(QWidget* child, int padding, QWidget* parent = nullptr);

    // Without a frame the child stands alone, unpadded: for a child that is a card itself.
    void setFramed(bool framed);
    bool framed() const { return framed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int padding_;
    bool framed_ = true;
};

// The wallet's balance (opening the wallet sheet) and "Add funds"; nothing while the wallet is
// not offered or its balance is not known.
class WalletCard : public QWidget {
    Q_OBJECT
public:
    WalletCard(AppState& state, QWidget* parent = nullptr);
    void set(const Plan& plan, BillingTerm term);
    // Whether there is anything to show.
    bool wanted() const;
    PressScale* balanceArea() const { return balance_; }
    PressScale* addFunds() const { return addFunds_; }

private:
    void refresh();

    QPointer<AppState> state_;
    Plan plan_;
    BillingTerm term_;
    PressScale* balance_;
    StyledText* amount_;
    PressScale* addFunds_;
};
