#pragma once

#include "models/support_choices.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiInvoice;
class StyledText;

// The invoices a sheet of `category` offers: for "refund" only refundable top-ups. Dated ones
// newest first, then the undated ones in the service's order.
QList<ApiInvoice> choosableInvoices(const QList<ApiInvoice>& loaded, SupportCategory category);

// The subject a ticket is sent with: the given one (at most 200 characters), else the message's
// first non-blank line (over 80 characters: its first 77 and "...").
QString subjectFor(const QString& givenSubject, const QString& message);

// Where a new support conversation starts: for now it names the topic and the subject it was
// opened with and sends nothing; writing and sending the message comes with support requests.
class NewTicketSheet : public QWidget {
    Q_OBJECT
public:
    NewTicketSheet(SupportCategory category, QString deviceId, const QString& subject, QString firstLine,
                   QString invoiceId = {}, QWidget* parent = nullptr);

    QString categoryText() const;
    QString subjectText() const;
    const QString& deviceId() const { return deviceId_; }      // the phone it is about, or empty
    const QString& firstLine() const { return firstLine_; }    // the message begins with it
    const QString& invoiceId() const { return invoiceId_; }    // the invoice it is about, or empty

private:
    QString deviceId_;
    QString firstLine_;
    QString invoiceId_;
    StyledText* category_;
    StyledText* subject_;
};

// Opens the new-conversation sheet; the new ticket's id, or none when the user backs out.
QCoro::Task<std::optional<QString>> showNewTicketSheet(QWidget* context, SupportCategory category, QString deviceId,
                                                       QString subject, QString firstLine, QString invoiceId = {});
