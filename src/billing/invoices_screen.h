#pragma once

#include "billing/invoice_list.h"
#include "billing/invoice_period.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppChip;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class Spinner;
class StyledText;

// Which invoices a list shows: purchases (phones, renewals, upgrades) or wallet receipts.
enum class InvoiceKind { purchase, topup };

// The account's invoices and receipts for a period, with their total: each opens, saves its PDF
// or reports a problem. Shaped by its options: everything with a kind filter, one kind, one
// phone's, or receipts with one opened at once. It loads once, after its first frame.
class InvoicesScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        InvoiceKind kind = InvoiceKind::purchase;
        bool allKinds = false;                  // both kinds, with a kind filter
        std::optional<QString> openInvoiceId;   // opened once the list has loaded
        std::optional<QString> deviceId;        // only this phone's invoices
        std::optional<QString> subtitle;        // under the title
    };

    explicit InvoicesScreen(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }

    QString title() const;
    // "invoice", "receipt" or, for everything unfiltered, "bill".
    QString noun() const;
    bool loading() const { return loading_; }
    InvoicePeriod period() const { return period_; }
    const std::optional<DateRange>& customRange() const { return custom_; }
    // The all-kinds filter: none for everything, false for purchases, true for top-ups.
    const std::optional<bool>& kindFilter() const { return kindFilter_; }
    // What tapping a kind chip or a period chip does (the custom one asks for dates first).
    void setKindFilter(std::optional<bool> topUps);
    void selectPeriod(InvoicePeriod period);
    // The invoices shown now, in list order.
    QList<ApiInvoice> shownInvoices() const;
    // "3 invoices · $25.97" while any show, else "".
    QString summaryText() const;
    // "No bills yet." or "No bills in this period." while one shows, else "".
    QString emptyText() const;
    InvoiceList* list() const { return list_; }
    // The id of the invoice whose PDF is being saved.
    const std::optional<QString>& savingId() const { return savingId_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void pickCustom();
    QCoro::Task<> download(ApiInvoice invoice);
    void act(const InvoiceItem& item, InvoiceList::Action action);
    void buildHeader();
    void refreshChips();
    void refreshBody();
    bool mounted() const;

    const Options options_;
    bool loading_ = true;
    bool failed_ = false;
    std::optional<bool> kindFilter_;
    InvoicePeriod period_ = InvoicePeriod::quarter;
    std::optional<DateRange> custom_;
    std::optional<QString> savingId_;
    QList<InvoiceItem> items_;

    QVBoxLayout* headerSlot_;
    QWidget* header_ = nullptr;
    QList<AppChip*> kindChips_;
    QList<AppChip*> periodChips_;
    Spinner* spinner_;
    StyledText* empty_;
    StyledText* summary_;
    InvoiceList* list_;
    QScrollArea* scroll_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
