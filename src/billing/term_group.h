#pragma once

#include "models/refund_quote.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class SettingsGroup;
class SettingsRow;

// The group of a phone's subscription page that holds its term rows and, after them, "Unused
// time" when paid terms that have not started can come back to the balance. The refund quote
// behind that row is read once, after the group is first drawn.
class TermGroup : public QWidget {
    Q_OBJECT
public:
    static inline const QString unusedLabel = QStringLiteral("Unused time");

    // `offersRefund`: whether the phone's refund quote is wanted (not for an expired phone).
    TermGroup(QString deviceId, bool offersRefund, const QList<QWidget*>& rows, QWidget* parent = nullptr);

    // Whether a quote with these terms earns the "Unused time" row.
    static bool offersUnused(const RefundQuote& quote);
    static QString unusedStatus(const RefundQuote& quote);

    // The page's rows again, after what they show changed; the quote, read once, and its
    // row stay.
    void setRows(const QList<QWidget*>& rows);

    bool loadsRefund() const { return offersRefund_; }
    const std::optional<RefundQuote>& quote() const { return quote_; }
    bool quoteReadEnded() const { return quoteReadEnded_; }   // answered or refused
    SettingsGroup* group() const { return group_; }
    SettingsRow* unusedRow() const { return unusedRow_; }   // null while it is not shown

private:
    void loadQuote();
    void showUnused();
    void rebuildGroup();

    QString deviceId_;
    bool offersRefund_;
    bool quoteReadEnded_ = false;
    std::optional<RefundQuote> quote_;
    QList<QWidget*> rows_;
    SettingsGroup* group_;
    SettingsRow* unusedRow_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
