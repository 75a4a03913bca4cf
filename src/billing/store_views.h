#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class NoRegionsCard;
class RegionPill;
class StyledText;
class Tween;
class WalletChip;
namespace detail {
class SpecText;
}
class WrapRow;
struct IconSpec;

// At least one region is available and none of them sells `plan`. With no region available at
// all, no plan is out of stock everywhere: nothing can be bought, whatever the plan.
bool outOfStockEverywhere(const AppState& state, const Plan& plan);
// The first region, in the service's order, that is available and sells `plan`.
std::optional<Region> firstSellingRegion(const AppState& state, const Plan& plan);

// The store's title: "Choose your phone" with the wallet chip (compact), else
// "Choose your cloud phone".
class StoreHeader : public QWidget {
    Q_OBJECT
public:
    StoreHeader(const Plan& plan, BillingTerm term, bool compact, QWidget* parent = nullptr);
    void set(const Plan& plan, BillingTerm term);
    QString title() const;

private:
    StyledText* title_;
    WalletChip* chip_ = nullptr;
};

// One tab of the plan tray.
class PlanTab : public PressScale {
    Q_OBJECT
public:
    PlanTab(QWidget* parent = nullptr);
    void set(const Plan& plan, bool selected, bool outOfStock, Action press);
    QString tagText() const { return tag_; }
    bool isSelected() const { return selected_; }
    // "<name>, $<monthly>/mo" with ", most popular" and ", out of stock" as they apply.
    static QString labelFor(const Plan& plan, bool outOfStock);
    static constexpr std::chrono::milliseconds fillDuration{120};
    // 0 unfilled … 1 the selected fill; moves over fillDuration while shown.
    qreal fill() const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    Tween* fill_;
    bool placed_ = false;   // the first set() jumps to its look
    QString name_;
    QString tag_;
    bool popular_ = false;
    bool outOfStock_ = false;
    bool selected_ = false;
};

// The plans side by side in a tray, one equal tab each, the selected one filled.
class PlanTabs : public QWidget {
    Q_OBJECT
public:
    using OutOfStock = std::function<bool(const Plan&)>;
    PlanTabs(QWidget* parent = nullptr);
    void set(const QList<Plan>& plans, int selected, OutOfStock outOfStock, std::function<void(int)> onSelect);
    const QList<PlanTab*>& tabs() const { return tabs_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PlanTab*> tabs_;
};

// The plan's processor, memory and storage in three columns, and its icon when there is room.
class SpecStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconRoom = 300;
    static constexpr std::chrono::milliseconds valueFade{120};
    static constexpr std::chrono::milliseconds iconFade{200};
    explicit SpecStrip(const Plan& plan, QWidget* parent = nullptr);
    void set(const Plan& plan);
    QStringList values() const;
    bool iconShown() const;
    const IconSpec& icon() const { return *icon_; }
    static const IconSpec& iconFor(const Plan& plan);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<detail::SpecText*> values_;
    QWidget* iconBox_;   // holds the circle's place; the strip paints it
    const IconSpec* icon_ = nullptr;
    const IconSpec* previousIcon_ = nullptr;
    Tween* iconChange_;   // 0 the previous icon … 1 the current one
};

// A section's title, with an optional view pushed to the far end of the line.
class SectionHeading : public QWidget {
    Q_OBJECT
public:
    SectionHeading(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QString title() const;
    // The trailing view sits on a second line: title and view do not fit side by side.
    bool wrapped() const { return wrapsAt(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasTrailing() const;
    bool wrapsAt(int width) const;
    void place();

    StyledText* title_;
    QPointer<QWidget> trailing_;
};

// The regions as pills: the ones selling the plan first and pickable, then the others dimmed;
// a notice above when none sells it. Follows the state's regions.
class RegionPills : public QWidget {
    Q_OBJECT
public:
    RegionPills(AppState& state, QWidget* parent = nullptr);
    void set(const Plan& plan, const std::optional<Region>& selected, std::function<void(const Region&)> onPick);
    QList<RegionPill*> pills() const;
    NoRegionsCard* notice() const { return notice_; }

private:
    void refresh();

    QPointer<AppState> state_;
    Plan plan_;
    std::optional<Region> selected_;
    std::function<void(const Region&)> onPick_;
    NoRegionsCard* notice_;
    WrapRow* row_;
};

// Placeholder blocks under a shimmer while the plans load.
class StoreSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit StoreSkeleton(QWidget* parent = nullptr);
};

// A centred message with one text button: the empty catalogue, or the failed load.
class StoreNotice : public QWidget {
    Q_OBJECT
public:
    StoreNotice(const QString& title, const QString& text, const QString& action, std::function<void()> onAction, bool alert,
                QWidget* parent = nullptr);
    QString title() const;
    QWidget* actionButton() const { return action_; }

private:
    StyledText* title_;
    QWidget* action_;
};

StoreNotice* makeNoPlans(std::function<void()> retry, QWidget* parent = nullptr);
StoreNotice* makeCatalogueFailed(std::function<void()> retry, QWidget* parent = nullptr);
