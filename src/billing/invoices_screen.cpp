/*
 * Lists invoices and receipts with chips to filter them by kind and period, and opens, saves or
 * reports a single one. The records are loaded after the first show into items_; from then on
 * filtering is local and a chip press asks nothing of the service. Each change of filter or data
 * goes through refreshBody, which picks the matching items and sets spinner, empty text, summary
 * and list together. The list gets pointers into items_, so replacing the items has to be followed
 * by that refresh. Work that waits is bound to life_ or passed copies.
 */
#include "billing/invoices_screen.h"

#include "api/api_exception.h"
#include "billing/date_range_picker.h"
#include "billing/invoice_screen.h"
#include "shell/settings_host.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "support/report_invoice_problem.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_chip.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString invoicesArea = QStringLiteral("invoices");

// The invoices, or none when the service refused them: the page offers a retry for that.
QCoro::Task<std::optional<QList<ApiInvoice>>> invoicesOrRefusal(AppState& state, std::optional<QString> kind) {
    // An empty list and no list mean different things to the caller: the first is an account
    // without invoices, the second a refusal. Exceptions of other types aren't caught.
    try {
        co_return co_await state.wallet().loadInvoices(std::move(kind));
    } catch (const ApiException&) {
        co_return std::nullopt;
    }
}
constexpr int invoicesPageWidth = 760;
constexpr QMargins invoicesPageMargins{24, 20, 24, 28};
constexpr int invoicesChipGap = 8;
constexpr int invoicesSectionGap = 14;

// The column takes ownership of the row, so callers only fill it.
QHBoxLayout* chipRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(invoicesChipGap);
    column->addLayout(row);
    return row;
}

}  // namespace

InvoicesScreen::InvoicesScreen(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(title());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(invoicesPageMargins);
    column->setSpacing(0);
    // Holds the header's place at the top. Whether it gets a back button depends on where the page
    // is embedded, so it is built at the first show.
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headerSlot_);
    column->addSpacing(invoicesSectionGap);

    if (options_.allKinds) {
        QHBoxLayout* kinds = chipRow(column);
        // The filter is empty for all, false for purchases and true for top-ups. refreshChips
        // finds each chip's filter by its position, so the order here and the indices there must
        // change together.
        const std::array<std::pair<QString, std::optional<bool>>, 3> choices = {
            std::pair{QStringLiteral("All"), std::optional<bool>()}, std::pair{QStringLiteral("Phones"), std::optional(false)},
            std::pair{QStringLiteral("Top-ups"), std::optional(true)}};
        for (const auto& [label, filter] : choices) {
            auto* chip = new AppChip(label, false, life_.guard([this, filter] { setKindFilter(filter); }));
            kindChips_ << chip;
            kinds->addWidget(chip);
        }
        kinds->addStretch(1);
        column->addSpacing(invoicesChipGap);
    }

    // The period chips scroll sideways when the custom range's text makes them too wide.
    auto* periods = new QWidget;
    auto* periodRow = new QHBoxLayout(periods);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->setSpacing(invoicesChipGap);
    for (const InvoicePeriod period : invoicePeriods) {
        // The custom chip opens the picker instead of switching at once; the period changes only
        // after a range has been picked.
        auto* chip = new AppChip(invoicePeriodLabel(period), false, life_.guard([this, period] {
            if (period == InvoicePeriod::custom) pickCustom();
            else selectPeriod(period);
        }));
        periodChips_ << chip;
        periodRow->addWidget(chip);
    }
    periodRow->addStretch(1);
    auto* periodScroll = new QScrollArea;
    periodScroll->setWidget(periods);
    periodScroll->setWidgetResizable(true);
    periodScroll->setFrameShape(QFrame::NoFrame);
    periodScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    periodScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    periodScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is taken from the chips, with a little to spare, because the area is fixed
    // vertically and must not grow with the page.
    periodScroll->setFixedHeight(periods->sizeHint().height() + 4);
    periodScroll->viewport()->setAutoFillBackground(false);
    periods->setAutoFillBackground(false);
    column->addWidget(periodScroll);
    column->addSpacing(invoicesSectionGap + 4);

    spinner_ = new Spinner(24);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    empty_ = new StyledText(QString(), [] { return AppText::body().withColor(&AppColors::textSecondary); }, true);
    empty_->setAlignment(Qt::AlignHCenter);
    column->addWidget(empty_);
    summary_ = new StyledText(QString(), [] { return AppText::labelStrong().withColor(&AppColors::textSecondary); });
    column->addWidget(summary_);
    column->addSpacing(10);
    list_ = new InvoiceList(life_.guard([this](const InvoiceItem& item, InvoiceList::Action action) { act(item, action); }));
    column->addWidget(list_);
    column->addStretch(1);

    scroll_ = scrollingColumn(invoicesPageWidth, body, this);
    list_->setViewport(scroll_->viewport());
    // The list places its rows against the visible part of the page, so it has to be told about
    // every scroll.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, list_, [this] { list_->placeRows(); });
    outer->addWidget(scroll_);

    // Run once before any data exists, so chips and body already agree with the starting state
    // when the page appears.
    refreshChips();
    refreshBody();
    AppScope::onFirstShow(this, [this] {
        // The header is built at once, while loading waits for the next frame, so that the page
        // can be drawn first.
        buildHeader();
        afterNextFrame(this, life_.guard([this] { load(); }));
    });
}

QString InvoicesScreen::title() const {
    if (options_.allKinds) return QStringLiteral("Invoices and receipts");
    return options_.kind == InvoiceKind::topup ? QStringLiteral("Receipts") : QStringLiteral("Invoices");
}

// Given in the singular; refreshBody adds the "s". Only the page with all kinds follows the
// filter, while the others keep the word for their own kind.
QString InvoicesScreen::noun() const {
    if (options_.allKinds) {
        if (!kindFilter_) return QStringLiteral("bill");
        return *kindFilter_ ? QStringLiteral("receipt") : QStringLiteral("invoice");
    }
    return options_.kind == InvoiceKind::topup ? QStringLiteral("receipt") : QStringLiteral("invoice");
}

bool InvoicesScreen::mounted() const { return Navigator::holds(this); }

void InvoicesScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void InvoicesScreen::buildHeader() {
    ScreenHeader::Options header{.title = title(), .subtitle = options_.subtitle.value_or(QString()), .onBack = {},
                                 .trailing = nullptr, .titleStyle = std::nullopt};
    // Inside the settings host the page has no back button of its own.
    if (!SettingsHost::embedded(this)) {
        header.onBack = life_.guard([this] {
            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
        });
    }
    header_ = new ScreenHeader(header);
    headerSlot_->addWidget(header_);
}

void InvoicesScreen::load() {
    std::optional<QString> kind;
    // Left empty for a page with all kinds, which asks the service for everything.
    if (!options_.allKinds) kind = options_.kind == InvoiceKind::topup ? u"topup"_s : u"purchase"_s;
    life_.start(invoicesOrRefusal(AppScope::read(this), kind), invoicesArea, [this](std::optional<QList<ApiInvoice>> loaded) {
        loading_ = false;
        failed_ = !loaded;
        // The list may still point at the old items here. Nothing waits between this and
        // refreshBody below, which hands it the new pointers.
        items_.clear();
        if (loaded) {
            const bool topUps = options_.kind == InvoiceKind::topup;
            for (const ApiInvoice& invoice : std::as_const(*loaded)) {
                // The kind is checked again on the answer. Everything that isn't a top-up counts
                // as a purchase, so a record of an unfamiliar kind appears among the invoices.
                if (!options_.allKinds && (invoice.kind() == "topup"_L1) != topUps) continue;
                if (options_.deviceId && invoice.deviceId() != *options_.deviceId) continue;
                items_ << InvoiceItem::of(invoice);
            }
        }
        refreshBody();
        if (!options_.openInvoiceId) return;
        for (const InvoiceItem& item : std::as_const(items_)) {
            // Only a top-up is opened this way; an id that belongs to another kind, or to nothing
            // in the list, leaves the page as it is.
            if (item.id != *options_.openInvoiceId || !item.topUp) continue;
            // Copied because the callback runs a frame later, when items_ may no longer hold this
            // entry.
            const ApiInvoice invoice = item.invoice;
            const QString label = item.title;
            afterNextFrame(this, life_.guard([this, invoice, label] {
                // The page can be left within that frame, and then nothing should be pushed on
                // top.
                if (mounted()) detach(openInvoice(this, invoice, label), invoicesArea);
            }));
            break;
        }
    });
}

void InvoicesScreen::setKindFilter(std::optional<bool> topUps) {
    kindFilter_ = topUps;
    refreshChips();
    refreshBody();
}

void InvoicesScreen::selectPeriod(InvoicePeriod period) {
    // The custom range stays: the next custom pick starts from it.
    period_ = period;
    refreshChips();
    refreshBody();
}

void InvoicesScreen::pickCustom() {
    const QDate today = Clock::current().now().toLocalTime().date();
    // The picker reaches back to 1 January five years ago: in 2025, to 1 January 2020.
    const QDate first(today.year() - 5, 1, 1);
    const QDate monthStart(today.year(), today.month(), 1);
    // Starts from the range picked last. The first time it offers the first of the previous month
    // up to today, so on 15 May that is 1 April to 15 May.
    const DateRange initial = custom_.value_or(DateRange{monthStart.addMonths(-1), today});
    life_.start(DateRangePicker::pick(this, first, today, initial), invoicesArea, [this](std::optional<DateRange> picked) {
        // A cancelled picker leaves both the period and the earlier range as they were.
        if (!picked || !mounted()) return;
        // A range from 1 January to 31 May 2025 becomes 3 March to 31 May, and the toast explains
        // why the chip differs from what was picked.
        const auto [range, moved] = lastThreeMonthsOf(*picked);
        if (moved) {
            ToastOptions toast;
            toast.icon = &AppIcons::clock;
            Toast::show(this, QStringLiteral("Showing the last three months of that range"), toast);
        }
        // Must come before selectPeriod, which relabels the chip and filters by this range. With
        // the custom period and no range there would be no bounds, and every invoice would pass.
        custom_ = range;
        selectPeriod(InvoicePeriod::custom);
    });
}

void InvoicesScreen::refreshChips() {
    for (int i = 0; i < kindChips_.size(); ++i) {
        // Index 0 is all, 1 gives false for purchases and 2 gives true for top-ups. Without kind
        // chips the loop has nothing to do.
        const std::optional<bool> filter = i == 0 ? std::nullopt : std::optional(i == 2);
        kindChips_[i]->setSelected(filter == kindFilter_);
    }
    for (int i = 0; i < periodChips_.size(); ++i) {
        const InvoicePeriod period = invoicePeriods[size_t(i)];
        periodChips_[i]->setSelected(period == period_);
        if (period == InvoicePeriod::custom)
            periodChips_[i]->setLabel(custom_ ? customRangeLabel(*custom_) : invoicePeriodLabel(period));
    }
}

QList<ApiInvoice> InvoicesScreen::shownInvoices() const {
    QList<ApiInvoice> out;
    for (int i = 0; i < list_->count(); ++i) out << list_->itemAt(i)->invoice;
    return out;
}

// isVisibleTo asks whether the text would show if this page did, so the answer is right even
// before the page is on screen.
QString InvoicesScreen::summaryText() const { return summary_->isVisibleTo(this) ? summary_->text() : QString(); }
QString InvoicesScreen::emptyText() const { return empty_->isVisibleTo(this) ? empty_->text() : QString(); }

// The one place that decides what the body shows. While loading or after a refusal nothing is
// selected, so summary and list are hidden by the same test as for an empty result.
void InvoicesScreen::refreshBody() {
    spinner_->setVisible(loading_);
    QList<const InvoiceItem*> shown;
    qint64 total = 0;
    if (!loading_ && !failed_) {
        // The bounds are worked out afresh from the current time on each refresh, so "This month"
        // doesn't stay at the month in which the page was opened.
        const std::optional<PeriodBounds> bounds = periodBounds(period_, custom_, Clock::current().now());
        shown.reserve(items_.size());
        for (const InvoiceItem& item : items_) {
            if (kindFilter_ && item.topUp != *kindFilter_) continue;
            // An invoice without a time is dropped whenever there are bounds.
            if (!inPeriod(bounds, item.at)) continue;
            // Points into items_ rather than copying. Anything that changes items_ has to run this
            // method again before the list reads its rows.
            shown << &item;
            total += item.amountCents;
        }
    }
    const bool none = !loading_ && !failed_ && shown.isEmpty();
    empty_->setVisible(none);
    if (none) {
        // Tells an account with nothing at all from filters that match nothing. The latter says
        // "in this period" even if it was the kind chip that left nothing.
        empty_->setText(items_.isEmpty() ? QStringLiteral("No %1s yet.").arg(noun())
                                         : QStringLiteral("No %1s in this period.").arg(noun()));
    }
    summary_->setVisible(!shown.isEmpty());
    if (!shown.isEmpty()) {
        const QString counted = shown.size() == 1 ? noun() : noun() + u's';
        // Three invoices of 1999 cents give a count of 3, the word "invoices" and the price of
        // 59.97. The last two texts go in with one call, so a percent sign in the first can't be
        // taken for a marker.
        summary_->setText(QStringLiteral("%1 %2 · %3").arg(shown.size()).arg(counted, Fmt::price(double(total) / 100)));
    }
    list_->setVisible(!shown.isEmpty());
    list_->setItems(std::move(shown));
}

// The item belongs to items_, and opening or saving may outlast it; both coroutines take the
// invoice by value and so keep a copy.
void InvoicesScreen::act(const InvoiceItem& item, InvoiceList::Action action) {
    switch (action) {
    case InvoiceList::Action::open: detach(openInvoice(this, item.invoice, item.title), invoicesArea); break;
    case InvoiceList::Action::save: detach(download(item.invoice), invoicesArea); break;
    case InvoiceList::Action::report: detach(reportInvoiceProblem(this, item.id, item.title), invoicesArea); break;
    }
}

QCoro::Task<> InvoicesScreen::download(ApiInvoice invoice) {
    // One download at a time for the whole list: while one is running, a press on any row ends
    // here.
    if (savingId_) co_return;
    savingId_ = invoice.id();
    list_->setSaving(savingId_);
    // The mark goes whatever happens; a failure still reaches the caller.
    auto unmark = qScopeGuard(life_.guard([this] {
        // The id is cleared before the list is told, so the page already accepts the next download
        // when the rows change back.
        savingId_.reset();
        list_->setSaving(std::nullopt);
    }));
    // Waited for rather than detached, so the mark set above stays until the file has been saved,
    // declined or failed.
    co_await saveInvoicePdf(this, invoice);
}
