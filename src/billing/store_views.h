#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "theme/color_ref.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppIcon;
class AppState;
class NoRegionsCard;
class PressScale;
class RegionPill;
class StyledText;
class Tween;
struct IconSpec;

// The views the store's catalogue is built from. The store screen owns the selection and the
// layout; these views show what they are given and report taps through the given actions.

// True when some region is available and none of the available ones sells `plan`. With no
// available region at all the plan is not out of stock everywhere: nothing is.
bool outOfStockEverywhere(const QList<Region>& regions, const Plan& plan);

// The plan's icon, from its id and name: "gam" before "pro" before "lite", else the cloud.
const IconSpec& iconFor(const Plan& plan);

// The page title; the compact one shares its row with the wallet chip it is given.
class StoreHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal compactSize = 24;
    static constexpr qreal fullSize = 28;

    StoreHeader(bool compact, QWidget* walletChip = nullptr, QWidget* parent = nullptr);
    QString title() const;

private:
    StyledText* title_;
};

// A panel of the wide layout's side column around `child`.
class StoreSummaryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 20;
    static constexpr qreal sheen = 0.02;

    StoreSummaryPanel(QWidget* child, int padding, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The wallet's balance and an "Add funds" pill, following the state; hidden unless the wallet
// is offered and its balance known.
class StoreWalletCard : public QWidget {
    Q_OBJECT
public:
    // Opens the wallet with the order's plan and term.
    using WalletAction = std::function<void(const Plan&, BillingTerm)>;

    StoreWalletCard(Plan plan, BillingTerm term, WalletAction onWallet, QWidget* parent = nullptr);

    // Whether the card has anything to show: the wallet is offered and its balance known.
    static bool shows(const AppState& state);

    void setOrder(Plan plan, BillingTerm term);
    PressScale* balanceArea() const { return balance_; }
    PressScale* addFunds() const { return addFunds_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Plan plan_;
    BillingTerm term_;
    WalletAction onWallet_;
    bool following_ = false;
    QWidget* body_;
    PressScale* balance_;
    StyledText* amount_;
    PressScale* addFunds_;
};

// A section title, with an optional view pushed to the far end of its line (under it when the
// line is too narrow for both).
class StoreSectionHeading : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 12;
    static constexpr int lineGap = 4;

    explicit StoreSectionHeading(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    bool isWrapped() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool wrapsAt(int width) const;

    StyledText* title_;
    QWidget* trailing_;
};

// Processor, memory and storage of a plan, with the plan's icon when there is room.
class StoreSpecStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 76;
    static constexpr int iconMinWidth = 300;
    static constexpr int iconCircle = 48;
    static constexpr int padding = 14;

    explicit StoreSpecStrip(Plan plan, QWidget* parent = nullptr);

    void setPlan(Plan plan);
    // "8 vCPU", "16 GB", "128 GB".
    QStringList values() const;
    bool showsIcon() const { return width() >= iconMinWidth; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QStringList valuesOf(const Plan& plan);
    void describe();

    Plan plan_;
    QStringList shownValues_;
    QStringList oldValues_;
    const IconSpec* icon_;
    const IconSpec* oldIcon_ = nullptr;
    Tween* valueFade_;
    Tween* iconFade_;
};

// A small tag over a plan tab: "Popular", "Out of stock".
class StoreTabTag : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal textSize = 9;
    static constexpr qreal iconSize = 8;
    static constexpr qreal border = 1.5;
    static constexpr int paddingX = 6;
    static constexpr int iconGap = 3;
    static constexpr int tagHeight = 16;

    StoreTabTag(const QString& label, ColorRef color, const IconSpec* icon = nullptr, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QColor color() const { return color_.resolve(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    ColorRef color_;
    const IconSpec* icon_;
};

class StorePlanTab;

// One equal-width tab per plan in a tray; tapping another plan selects it.
class StorePlanTabs : public QWidget {
    Q_OBJECT
public:
    using OutOfStock = std::function<bool(const Plan&)>;
    using Select = std::function<void(int index)>;

    static constexpr int tabHeight = 44;
    static constexpr int trayPadding = 4;
    static constexpr int tagRise = 9;   // the tags stand this far above the tray
    static constexpr qreal trayRadius = 14;

    StorePlanTabs(QList<Plan> plans, int selected, OutOfStock outOfStock, Select onSelect, QWidget* parent = nullptr);

    // A new selection or catalogue; tabs are kept where the plans stay.
    void set(QList<Plan> plans, int selected, OutOfStock outOfStock);
    int selected() const { return selected_; }
    QList<StorePlanTab*> tabs() const { return tabs_; }

    // "<name>, $<monthly>/mo", then ", most popular" and ", out of stock" as they hold.
    static QString semanticLabel(const Plan& plan, bool outOfStock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void tapped(int index);

    QList<Plan> plans_;
    int selected_;
    OutOfStock outOfStock_;
    Select onSelect_;
    QList<StorePlanTab*> tabs_;
};

// The regions as pills: the ones selling the plan first and pickable, then the others dimmed;
// a notice above them when none sells it. Follows the state's regions.
class StoreRegionPills : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const Region&)>;
    static constexpr int pillGap = 8;
    static constexpr int noticeGap = 12;

    StoreRegionPills(Plan plan, std::optional<Region> selected, Select onSelect, QWidget* parent = nullptr);

    void set(Plan plan, std::optional<Region> selected);
    QList<RegionPill*> pills() const { return pills_; }
    NoRegionsCard* notice() const { return notice_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Plan plan_;
    std::optional<Region> selected_;
    Select onSelect_;
    bool following_ = false;
    NoRegionsCard* notice_;
    QWidget* row_;
    QList<RegionPill*> pills_;
};

// The narrow layout's order bar at the bottom: plan and term, the renewal line, whether the
// order can be placed, the price due today and the store screen's action button.
class StoreSummaryBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int priceMaxWidth = 130;
    static constexpr int padding = 16;

    struct Order {
        Plan plan;
        BillingTerm term;
        bool outOfStockEverywhere = false;
        std::optional<Region> region;
        bool inStock = false;   // the region sells the plan
    };

    // `price` shows the term's price and `renewal` is the renewal sentence of the plan and term;
    // the button is the store screen's, text and enabled state as it set them.
    StoreSummaryBar(Order order, QWidget* price, const QString& renewal, QWidget* button, QWidget* parent = nullptr);

    void setOrder(Order order, const QString& renewal);
    QString availabilityText() const;
    bool isAvailable() const { return available(order_); }

    static bool available(const Order& order) { return order.inStock && !order.outOfStockEverywhere; }
    static QString availability(const Order& order);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Order order_;
    StyledText* title_;
    StyledText* renewal_;
    AppIcon* availabilityIcon_;
    StyledText* availability_;
};

// Placeholder blocks under a shimmer while the catalogue loads.
class StoreSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit StoreSkeleton(QWidget* parent = nullptr);
};

// The catalogue loaded with no plan in it.
class StoreNoPlans : public QWidget {
    Q_OBJECT
public:
    explicit StoreNoPlans(std::function<void()> retry, QWidget* parent = nullptr);
};

// The catalogue could not be loaded.
class StoreCatalogueFailed : public QWidget {
    Q_OBJECT
public:
    explicit StoreCatalogueFailed(std::function<void()> retry, QWidget* parent = nullptr);
};
