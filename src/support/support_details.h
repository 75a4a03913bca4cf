#pragma once

#include "models/support_ticket.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// A line of the notes sent with a conversation's first message ("Region: US").
struct ContextFact {
    QString key;
    QString value;   // may be empty
    bool operator==(const ContextFact&) const = default;
};

// What a conversation is about: its status, number, topic and dates, then the facts sent with
// it, with ways to the phone, its subscription and the invoices. In the conversation's side
// panel, or in a sheet with a heading of its own.
class SupportDetails : public QWidget {
    Q_OBJECT
public:
    // `navigation` is where the phone, subscription and invoices open from.
    SupportDetails(const SupportTicket& ticket, const QString& notes, QWidget* navigation, bool inSheet,
                   QWidget* parent = nullptr);

    // The notes' lines as key and value: headings (ending in ":") and blank lines left out; a
    // line without ": " in its first 25 characters is a key alone.
    static QList<ContextFact> contextFacts(const QString& notes);

private:
    QWidget* aboutRows(const SupportTicket& ticket, const QList<ContextFact>& facts);
    QWidget* deviceRow(const SupportTicket& ticket, const std::optional<QString>& value);
    QWidget* subscriptionRow(const SupportTicket& ticket, const std::optional<QString>& value);
    // Closes the sheet first when in one; then `open` runs from the navigation context.
    void go(std::function<void(QWidget* from)> open);

    QPointer<QWidget> navigation_;
    bool inSheet_;
};
