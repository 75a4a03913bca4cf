#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class CheckoutSheet;
class PlanTabs;
class PrimaryButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RegionPills;
class RegionPing;
class SectionHeading;
class SpecStrip;
class StoreHeader;
class StoreNotice;
class StyledText;
class SummaryBar;
class SummaryPanel;
class TermTile;
class VerifyEmailBanner;
class VersionCard;
class WalletCard;
class WrapRow;

// The Store section: choose a plan, a server, an Android version and a term, then create
// phones. Staged below 960 px of pane width (a summary bar whose button opens the checkout as
// a sheet), one page from 960 px (the checkout embedded beside the choices).
class StoreScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int onePageFrom = 960;
    static constexpr int maxWidth = 1280;
    static constexpr int sideWidth = 420;
    static constexpr int startPlanIndex = 1;

    explicit StoreScreen(QWidget* parent = nullptr);
    ~StoreScreen() override;

    // ---- The selection and what follows from it
    Plan plan() const;
    int planIndex() const;
    BillingTerm term() const { return term_; }
    const std::optional<Region>& chosenRegion() const { return chosenRegion_; }
    std::optional<Region> region() const;
    bool sells() const;
    QString version() const;
    bool onePage() const;

    void selectPlan(int index);
    void selectTerm(BillingTerm term);
    void chooseRegion(const Region& region);
    void chooseVersion(const QString& version);

    // ---- What is shown
    StoreNotice* notice() const;   // the no-plans or load-failed view on show, else null
    bool skeletonShown() const;
    PlanTabs* planTabs() const { return tabs_; }
    SpecStrip* specStrip() const { return spec_; }
    RegionPills* regionPills() const { return pills_; }
    RegionPing* regionPing() const { return ping_; }
    const QList<TermTile*>& termTiles() const { return termTiles_; }
    const QList<VersionCard*>& versionCards() const { return versionCards_; }
    bool versionsShown() const;
    SummaryBar* summaryBar() const { return bar_; }
    PrimaryButton* barButton() const { return barButton_; }
    CheckoutSheet* checkout() const;   // the embedded one, while shown
    QString orderFact() const;                             // the right panel's fact line, "" while hidden
    PrimaryButton* panelButton() const { return panelButton_; }
    WalletCard* walletCard() const { return walletCard_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCatalogue();
    QWidget* buildChoices();
    void refresh();
    void refreshLayout();
    void refreshTerms(const Plan& plan);
    void refreshVersions(const Plan& plan);
    void refreshOrder(const Plan& plan, bool soldOutEverywhere, const std::optional<Region>& region, bool sells);
    void openCheckout();
    qreal paneWidth() const;
    // The catalogue, the balance after the first frame, then the regions and their latency.
    void start(AppState& current);

    QPointer<AppState> state_;
    int planIndex_ = startPlanIndex;
    BillingTerm term_ = BillingTerm::month;
    std::optional<Region> chosenRegion_;
    std::optional<QString> chosenVersion_;
    bool started_ = false;

    QStackedLayout* pages_;
    QWidget* skeleton_;
    StoreNotice* failed_;
    StoreNotice* noPlans_;
    QWidget* catalogue_;
    QScrollArea* scroll_;
    StoreHeader* compactHeader_;
    StoreHeader* fullHeader_;
    VerifyEmailBanner* banner_;
    PlanTabs* tabs_;
    SpecStrip* spec_;
    RegionPing* ping_;
    RegionPills* pills_;
    SectionHeading* versionsHeading_;
    WrapRow* versions_;
    QList<VersionCard*> versionCards_;
    QStringList versionLabels_;
    QWidget* termsBox_;
    QVBoxLayout* termsLayout_;
    QList<TermTile*> termTiles_;
    QList<BillingTerm> tiledTerms_;   // the terms the tiles were made for
    SummaryBar* bar_;
    PrimaryButton* barButton_;
    QWidget* side_;
    SummaryPanel* walletPanel_;
    SummaryPanel* orderPanel_;
    WalletCard* walletCard_;
    QWidget* blocked_;
    StyledText* blockedFact_;
    PrimaryButton* panelButton_;
    QVBoxLayout* orderLayout_;
    QPointer<CheckoutSheet> checkout_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
