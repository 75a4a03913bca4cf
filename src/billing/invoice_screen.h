#pragma once

#include "records/api_invoice.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class InvoicePaper;
class PrimaryButton;
class SecondaryButton;

// One invoice or receipt as a sheet of paper, with its PDF to save and a way to support: a
// refund request for a refundable top-up, else a problem report. It shows the record it was
// given and never reloads it.
class InvoiceScreen : public QWidget {
    Q_OBJECT
public:
    // `label`: the title the list gave the invoice, the basis of a problem report's subject.
    InvoiceScreen(ApiInvoice invoice, QString label, QWidget* parent = nullptr);

    const ApiInvoice& invoice() const { return invoice_; }
    const QString& label() const { return label_; }
    bool saving() const { return saving_; }
    InvoicePaper* paper() const { return paper_; }
    PrimaryButton* downloadButton() const { return download_; }
    SecondaryButton* supportButton() const { return support_; }
    // The note under the buttons ("" without one).
    QString noteText() const { return note_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> save();
    void setSaving(bool saving);

    const ApiInvoice invoice_;
    const QString label_;
    bool saving_ = false;
    QString note_;
    InvoicePaper* paper_;
    PrimaryButton* download_;
    SecondaryButton* support_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Pushes the invoice's screen on the nearest navigator.
QCoro::Task<> openInvoice(QWidget* context, ApiInvoice invoice, QString label);

// Fetches the invoice's PDF and asks where to save it ("Save invoice"), then says how it went.
// A refusal of the service is toasted; failures of the dialog or the file go on to the caller.
QCoro::Task<> saveInvoicePdf(QWidget* context, ApiInvoice invoice);
