/*
 * Runs the store page: it holds the user's choices, resolves them against the live catalogue and
 * pushes the result into the widgets. The widgets that need the app state are built on the first
 * show; from then on state changes and choices go through refresh(), while width changes need only
 * refreshLayout(). The choices are stored as made, and plan(), region() and version() work out on
 * each call what they mean for the catalogue as it is now. An order that can be placed goes to an
 * embedded checkout in the wide layout or to a sheet opened from the bottom bar in the narrow one.
 */
#include "billing/store_screen.h"

#include "api/api_exception.h"
#include "billing/alert_line.h"
#include "billing/checkout_parts.h"
#include "billing/checkout_sheet.h"
#include "billing/store_summary.h"
#include "billing/store_views.h"
#include "phones/device_detail_parts.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/pane_scope.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/loading_announcer.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/region_ping.h"
#include "widgets/styled_text.h"
#include "theme/app_icons.h"
#include "widgets/wrap_row.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString storeArea = QStringLiteral("billing[store]");
constexpr int storeGap = 18;
constexpr int storePanelPadding = 16;
constexpr int storeSideInset = 32;

// Waits for the task and swallows an ApiException, so a failed background load ends like a
// finished one. Other exceptions still pass through. The task is taken by value, which keeps it
// alive in this coroutine's frame while it is awaited.
QCoro::Task<> storeQuietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const ApiException&) {
    }
}

// The line under the choices, beside the check disc.
QWidget* storeKeepsLine(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new CheckDisc(CheckDisc::standardSize, row));
    layout->addWidget(new StyledText(QStringLiteral("Your apps and data stay with your phone."),
                                     [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, false, row),
                      1);
    return row;
}

}  // namespace

// Builds just the pages that can exist without the app state. Their retry actions look at state_
// when pressed, since it is still null while they are made.
StoreScreen::StoreScreen(QWidget* parent) : QWidget(parent) {
    pages_ = new QStackedLayout(this);
    skeleton_ = new StoreSkeleton(this);
    failed_ = makeCatalogueFailed([this] {
        if (state_) detach(state_->catalogue().retryCatalogue(), storeArea);
    }, this);
    noPlans_ = makeNoPlans([this] {
        if (state_) detach(state_->catalogue().refreshStore(), storeArea);
    }, this);
    pages_->addWidget(skeleton_);
    pages_->addWidget(failed_);
    pages_->addWidget(noPlans_);
    // The order here matters: buildCatalogue() dereferences state_, refresh() returns early
    // without a catalogue, and start() comes last so that a page is already chosen when the
    // loading begins.
    AppScope::onFirstShow(this, [this] {
        started_ = true;
        // The plans and regions, the balance beside the order and the e-mail check; the
        // checkout reads the phones only for a default name when the plan changes, which a
        // catalogue change or a choice here brings.
        AppState& state = AppScope::of(this, StatePart::session | StatePart::catalogue | StatePart::wallet | StatePart::accounts,
                                       [this] { refresh(); });
        state_ = &state;
        buildCatalogue();
        // The pane's width can change what onePage() answers, so the layout follows it as well as
        // this widget's own resizes.
        if (PaneScope* pane = PaneScope::of(this)) connect(pane, &PaneScope::widthChanged, this, [this] { refreshLayout(); });
        refresh();
        start(state);
    });
}

StoreScreen::~StoreScreen() = default;

void StoreScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until the first show there is no catalogue to lay out, so earlier resizes are passed over.
    if (started_) refreshLayout();
}

void StoreScreen::start(AppState& current) {
    // The callbacks below run later, so they hold the state weakly and check it again. They also
    // skip their request when the navigator no longer holds this screen.
    const QPointer<AppState> state(&current);
    detach(state->catalogue().ensureCatalogue(), storeArea);
    afterNextFrame(this, life_.guard([this, state] {
        if (state && Navigator::holds(this)) detach(storeQuietly(state->wallet().loadWallet()), storeArea);
    }));
    // The latency check follows the region refresh so that it works on the refreshed list. Because
    // storeQuietly() absorbs an API failure, a failed refresh does not surface as an error here.
    life_.start(storeQuietly(state->catalogue().refreshRegions()), storeArea, [this, state] {
        if (state && Navigator::holds(this)) detach(storeQuietly(state->catalogue().ensureRegionLatency(true)), storeArea);
    });
}

// Lays out a grid: the scrolling choices at row 0, column 0, the side panels beside them, and the
// summary bar across both columns in row 1. Both layouts' widgets are built once, and
// refreshLayout() then shows or hides them, so crossing the width limit loses no choice. Needs
// state_ to be set, as the wallet card and the region pills take it by reference.
void StoreScreen::buildCatalogue() {
    catalogue_ = new QWidget;
    auto* grid = new QGridLayout(catalogue_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(storeGap);
    compactHeader_ = new StoreHeader(Plan{}, term_, true, column);
    fullHeader_ = new StoreHeader(Plan{}, term_, false, column);
    layout->addWidget(compactHeader_);
    layout->addWidget(fullHeader_);
    banner_ = new VerifyEmailBanner(QStringLiteral("buy"), column);
    layout->addWidget(banner_);
    layout->addWidget(buildChoices());
    layout->addWidget(storeKeepsLine(column));
    layout->addStretch(1);
    scroll_ = new QScrollArea(catalogue_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(column);
    new PullToRefresh(scroll_, [this]() -> QCoro::Task<> {
        // The weak pointer is copied into the coroutine's own frame and checked before the refresh
        // is started.
        QPointer<AppState> state = state_;
        if (state) co_await state->catalogue().refreshStore();
    });
    grid->addWidget(scroll_, 0, 0);

    side_ = new QWidget(catalogue_);
    side_->setFixedWidth(sideWidth);
    auto* sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(0, storeSideInset / 2, 16, storeSideInset / 2);
    sideLayout->setSpacing(storeGap);
    sideLayout->addStretch(1);
    walletCard_ = new WalletCard(*state_);
    walletPanel_ = new SummaryPanel(walletCard_, storePanelPadding, side_);
    sideLayout->addWidget(walletPanel_);
    auto* order = new QWidget;
    orderLayout_ = new QVBoxLayout(order);
    orderLayout_->setContentsMargins(0, 0, 0, 0);
    blocked_ = new QWidget(order);
    auto* blockedLayout = new QVBoxLayout(blocked_);
    blockedLayout->setContentsMargins(0, 0, 0, 0);
    blockedLayout->setSpacing(12);
    blockedLayout->addWidget(new StyledText(QStringLiteral("Order summary"), [] { return AppText::headingSm(); }, false, blocked_));
    blockedLayout->addWidget(alertLine({}, &AppColors::warning, &blockedFact_, blocked_));
    // Has no action, because the block it sits in shows only while an order is impossible, and
    // refreshOrder() keeps it disabled there.
    panelButton_ = new PrimaryButton({}, {}, blocked_);
    panelButton_->setFullWidth(true);
    blockedLayout->addWidget(panelButton_);
    orderLayout_->addWidget(blocked_);
    orderPanel_ = new SummaryPanel(order, storePanelPadding, side_);
    sideLayout->addWidget(orderPanel_);
    sideLayout->addStretch(1);
    auto* sideScroll = new QScrollArea(catalogue_);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidget(side_);
    sideScroll->setFixedWidth(sideWidth + 4);
    sideScroll->setObjectName(QStringLiteral("storeSide"));
    grid->addWidget(sideScroll, 0, 1);

    barButton_ = new PrimaryButton({}, [this] { openCheckout(); });
    barButton_->setFullWidth(true);
    bar_ = new SummaryBar(barButton_, catalogue_);
    grid->addWidget(bar_, 1, 0, 1, 2);
    // The choices take the spare width, while the side column keeps its fixed one.
    grid->setColumnStretch(0, 1);

    // A top-centred column of at most maxWidth that fills the height, so the summary bar sits
    // at the bottom and both sides scroll on their own.
    catalogue_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* frame = new ContentColumn(maxWidth, catalogue_);
    auto* announcer = new LoadingAnnouncer(!state_->catalogue().catalogLoaded(), QStringLiteral("Plans loaded"), frame);
    // This must stay the fourth page added, after the skeleton and the two notices: refresh()
    // fetches it as widget(3) and casts it without a check.
    pages_->addWidget(announcer);
}

// Builds the choices with blank contents, and refresh() fills them in from the catalogue. The
// version heading is kept in a member, unlike the other headings, because it is hidden together
// with its cards when a plan has just one version.
QWidget* StoreScreen::buildChoices() {
    auto* choices = new QWidget;
    auto* layout = new QVBoxLayout(choices);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    tabs_ = new PlanTabs(choices);
    layout->addWidget(tabs_);
    layout->addWidget(new SectionHeading(QStringLiteral("Specifications"), nullptr, choices));
    spec_ = new SpecStrip(Plan{}, choices);
    layout->addWidget(spec_);
    ping_ = new RegionPing(std::nullopt);
    layout->addWidget(new SectionHeading(QStringLiteral("Server"), ping_, choices));
    pills_ = new RegionPills(*state_, choices);
    layout->addWidget(pills_);
    versionsHeading_ = new SectionHeading(QStringLiteral("Android version"), nullptr, choices);
    layout->addWidget(versionsHeading_);
    versions_ = new WrapRow(8, choices);
    layout->addWidget(versions_);
    layout->addWidget(new SectionHeading(QStringLiteral("Duration"), nullptr, choices));
    termsBox_ = new QWidget(choices);
    termsLayout_ = new QVBoxLayout(termsBox_);
    termsLayout_->setContentsMargins(0, 0, 0, 0);
    termsLayout_->setSpacing(8);
    layout->addWidget(termsBox_);
    return choices;
}

// ---- Selection

Plan StoreScreen::plan() const {
    // Without a state or plans this is a blank Plan, so callers need no null check but must not
    // take it for something on sale.
    if (!state_ || state_->catalogue().plans().isEmpty()) return {};
    return state_->catalogue().plans().at(planIndex());
}

int StoreScreen::planIndex() const {
    const int count = state_ ? int(state_->catalogue().plans().size()) : 0;
    // The stored index is clamped on reading and left as it is. With one plan loaded, the starting
    // index 1 reads as 0; with three, it reads as 1 again. An empty list gives 0, which plan()
    // avoids using by checking for plans first.
    return std::clamp(planIndex_, 0, std::max(0, count - 1));
}

std::optional<Region> StoreScreen::region() const {
    if (!state_) return std::nullopt;
    // A chosen region is looked up again by its code, so that its stock comes from the current
    // catalogue and not from the copy taken when it was picked. If the code is gone the answer is
    // none: the user's pick is not silently swapped for another server. Only without a pick does
    // the first region selling the plan stand in.
    if (chosenRegion_) {
        for (const Region& region : state_->catalogue().regions())
            if (region.code == chosenRegion_->code) return region;
        return std::nullopt;
    }
    return firstSellingRegion(*state_, plan());
}

bool StoreScreen::sells() const {
    const std::optional<Region> resolved = region();
    return resolved && resolved->sells(plan());
}

QString StoreScreen::version() const {
    const Plan current = plan();
    // The pick survives a switch to a plan that lacks it and applies again on one that has it.
    // Meanwhile the plan's first version is used, or an empty string if it lists none.
    if (chosenVersion_ && current.androidVersions.contains(*chosenVersion_)) return *chosenVersion_;
    return current.androidVersions.value(0);
}

qreal StoreScreen::paneWidth() const {
    // Widths are judged by the pane when there is one, else by the window. This widget's own width
    // serves only as the last resort.
    if (const std::optional<qreal> width = PaneScope::widthOf(const_cast<StoreScreen*>(this))) return *width;
    return window() ? window()->width() : width();
}

bool StoreScreen::onePage() const { return paneWidth() >= onePageFrom; }

void StoreScreen::selectPlan(int index) {
    if (!state_) return;
    // Sets the index first, because plan() reads it. The term and the region are then checked
    // against the new plan, and refresh() comes last so the widgets never show a mix of the two
    // plans.
    planIndex_ = index;
    const Plan next = plan();
    const QList<BillingTerm> terms = termsOf(next);
    // A term the new plan also offers is kept. Otherwise monthly is taken if offered, else the
    // plan's first term; with no terms at all the old one stays.
    if (!terms.contains(term_) && !terms.isEmpty()) term_ = terms.contains(BillingTerm::month) ? BillingTerm(BillingTerm::month) : terms.first();
    // The picked server is dropped if it does not sell the new plan or has left the catalogue, and
    // region() then falls back to the first one that does sell it.
    if (chosenRegion_) {
        bool keeps = false;
        for (const Region& region : state_->catalogue().regions())
            if (region.code == chosenRegion_->code) keeps = region.sells(next);
        if (!keeps) chosenRegion_.reset();
    }
    refresh();
}

void StoreScreen::selectTerm(BillingTerm term) {
    term_ = term;
    refresh();
}

void StoreScreen::chooseRegion(const Region& region) {
    chosenRegion_ = region;
    refresh();
}

void StoreScreen::chooseVersion(const QString& version) {
    chosenVersion_ = version;
    refresh();
}

// ---- What is shown

StoreNotice* StoreScreen::notice() const {
    QWidget* current = pages_->currentWidget();
    if (current == failed_) return failed_;
    if (current == noPlans_) return noPlans_;
    return nullptr;
}

CheckoutSheet* StoreScreen::checkout() const { return checkout_ && !checkout_->isHidden() ? checkout_.data() : nullptr; }
bool StoreScreen::skeletonShown() const { return pages_->currentWidget() == skeleton_; }
bool StoreScreen::versionsShown() const { return !versions_->isHidden(); }
// The block's own hidden flag does not tell that the side panel around it is hidden, hence the
// separate check for the wide layout.
QString StoreScreen::orderFact() const { return blocked_->isHidden() || !onePage() ? QString() : blockedFact_->text(); }

// Brings the widgets in line with the state and the choices. It can run at any time and as often
// as needed, since it works everything out anew.
void StoreScreen::refresh() {
    if (!state_ || !catalogue_) return;
    const AppState& state = *state_;
    const CatalogueArea& catalogue = state.catalogue();
    auto* announcer = static_cast<LoadingAnnouncer*>(pages_->widget(3));
    announcer->setLoading(!catalogue.catalogLoaded(), QStringLiteral("Plans loaded"));
    // A failure counts only while no catalogue is loaded; once one is, its plans stay on show.
    // Both early returns also keep the code below from running with a blank plan.
    if (!catalogue.catalogLoaded()) {
        pages_->setCurrentWidget(catalogue.catalogFailed() ? static_cast<QWidget*>(failed_) : skeleton_);
        return;
    }
    if (catalogue.plans().isEmpty()) {
        pages_->setCurrentWidget(noPlans_);
        return;
    }
    pages_->setCurrentWidget(announcer);

    const Plan current = plan();
    const bool soldOutEverywhere = outOfStockEverywhere(state, current);
    const std::optional<Region> resolved = region();
    // Differs from soldOutEverywhere: if the picked server is full but another has room,
    // soldOutEverywhere is false and isSelling is false too. The bar then keeps its usual label
    // with the button disabled, and the order panel asks for another server.
    const bool isSelling = resolved && resolved->sells(current);

    compactHeader_->set(current, term_);
    tabs_->set(catalogue.plans(), planIndex(), [this](const Plan& p) { return state_ && outOfStockEverywhere(*state_, p); },
               [this](int index) { selectPlan(index); });
    spec_->set(current);
    ping_->setRegion(isSelling ? resolved : std::nullopt);
    pills_->set(current, resolved, [this](const Region& region) { chooseRegion(region); });
    refreshVersions(current);
    refreshTerms(current);

    bar_->set(current, term_, soldOutEverywhere, resolved, isSelling);
    if (soldOutEverywhere) {
        barButton_->setLabel(current.name + QStringLiteral(" · Out of stock"));
        barButton_->setTrailingIcon(nullptr);
        barButton_->setEnabled(false);
    } else {
        barButton_->setLabel(QStringLiteral("Create cloud phone"));
        barButton_->setTrailingIcon(&AppIcons::arrowRight);
        barButton_->setEnabled(isSelling);
    }
    walletCard_->set(current, term_);
    // The card hides itself, but its panel would still draw an empty frame, so the panel follows
    // the same condition.
    walletPanel_->setVisible(walletCard_->wanted());
    refreshOrder(current, soldOutEverywhere, resolved, isSelling);
    refreshLayout();
}

void StoreScreen::refreshLayout() {
    if (!catalogue_) return;
    const bool wide = onePage();
    compactHeader_->setVisible(!wide);
    fullHeader_->setVisible(wide);
    // Hidden outright once verified: an empty banner would still take the column's spacing.
    banner_->setVisible(!wide && state_ && !state_->accounts().emailVerified());
    bar_->setVisible(!wide);
    // The scroll area around side_ is what has to go, as hiding side_ alone would leave the
    // column's fixed width in the grid. It is not kept in a member, so it is found by the object
    // name set in buildCatalogue().
    if (QWidget* side = catalogue_->findChild<QScrollArea*>(QStringLiteral("storeSide"))) side->setVisible(wide);
}

void StoreScreen::refreshVersions(const Plan& plan) {
    const bool several = plan.androidVersions.size() > 1;
    versionsHeading_->setVisible(several);
    versions_->setVisible(several);
    const QString chosen = version();
    // Cards are made anew only when the list of versions differs. The selection is applied to the
    // cards below in either case, so picking a version does not replace the card that was just
    // pressed.
    if (plan.androidVersions != versionLabels_) {
        versionLabels_ = plan.androidVersions;
        QList<QWidget*> views;
        versionCards_.clear();
        for (const QString& label : plan.androidVersions) {
            auto* card = new VersionCard(label, label == chosen, [this, label] { chooseVersion(label); }, versions_);
            views << card;
            versionCards_ << card;
        }
        versions_->setViews(views);
    }
    for (VersionCard* card : versionCards_) card->setSelected(card->label() == chosen);
}

void StoreScreen::refreshTerms(const Plan& plan) {
    const QList<BillingTerm> terms = termsOf(plan);
    // A tile per term; the prices, labels and savings of another plan or catalogue load change in place.
    if (terms != tiledTerms_) {
        tiledTerms_ = terms;
        // The old tiles are deleted at once, which also takes them out of the layout. Picking a
        // term leaves the plan alone and so normally does not reach this branch from a tile's own
        // press.
        qDeleteAll(termTiles_);
        termTiles_.clear();
        for (const BillingTerm term : terms) {
            auto* tile = new TermTile(term, plan, term == term_, [this, term] { selectTerm(term); }, termsBox_);
            termsLayout_->addWidget(tile);
            termTiles_ << tile;
        }
    }
    for (TermTile* tile : termTiles_) {
        tile->setPlan(plan);
        tile->setSelected(tile->term() == term_);
    }
}

void StoreScreen::refreshOrder(const Plan& plan, bool soldOutEverywhere, const std::optional<Region>& region, bool isSelling) {
    // Past the early return below, isSelling is true, which implies that the region has a value;
    // the dereferences of region rely on that.
    const bool blocked = soldOutEverywhere || !isSelling;
    blocked_->setVisible(blocked);
    // The embedded checkout is a card of its own.
    orderPanel_->setFramed(blocked);
    if (blocked) {
        blockedFact_->setText(soldOutEverywhere
                                  ? QStringLiteral("%1 is out of stock in every region right now. Another plan may be in stock, or check back soon.")
                                        .arg(plan.name)
                                  : QStringLiteral("Choose a server with room for %1.").arg(plan.name));
        panelButton_->setLabel(soldOutEverywhere ? plan.name + QStringLiteral(" · Out of stock") : QStringLiteral("Create Cloud Phone"));
        panelButton_->setEnabled(false);
        // The sheet is hidden, not destroyed, so that setOrder() can update the same one when
        // ordering becomes possible again.
        if (checkout_) checkout_->hide();
        return;
    }
    if (!checkout_) {
        // Created on the first order that can be placed, and then reused. Its callback forgets the
        // picked server, so region() goes back to the first one with room.
        checkout_ = new CheckoutSheet(*state_, plan, term_, *region, version(), true, [this] {
            chosenRegion_.reset();
            refresh();
        });
        orderLayout_->addWidget(checkout_);
    } else {
        checkout_->setOrder(plan, term_, *region, version());
    }
    checkout_->show();
}

void StoreScreen::openCheckout() {
    // Resolved again at the moment of the press, so the sheet opens with the catalogue's current
    // region, or not at all if that no longer sells the plan.
    const std::optional<Region> resolved = region();
    if (!resolved || !sells()) return;
    detach(showCheckoutSheet(this, version(), plan(), *resolved, term_), storeArea);
}
