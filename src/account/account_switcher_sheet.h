#pragma once

#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The body of the "Manage accounts" sheet: the active account, each parked account with its
// sign-out button, and the row that adds another. It follows the application state, so an
// account signed out meanwhile leaves the list at once. Choosing a row closes the sheet with
// switchValue(id) or addValue(); signing a parked account out keeps it open.
class AccountSwitcherSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarSize = 40;
    static constexpr int signOutSize = 36;

    explicit AccountSwitcherSheet(QWidget* parent = nullptr);

    static QVariant addValue();
    static QVariant switchValue(const QString& accountId);
    // The account id a closing value names, "" for the add row.
    static QString accountOf(const QVariant& value);

private:
    void refresh();
    void rebuild();
    QWidget* activeRow();
    QWidget* parkedRow(const QString& id, const QString& label, const QString& email);
    QWidget* addRow(bool canAdd);
    void close(const QVariant& value);
    // The row holding keyboard focus, or the row whose sign-out the user started; none when
    // focus is elsewhere.
    std::optional<int> focusedRow() const;
    // Focus on the first control of row `index`, else of the rows after it, else of those before.
    void focusRowFrom(int index);

    QVBoxLayout* rows_;
    QStringList shape_;   // what the rows show; they are made anew only when it changes
    std::optional<int> signingOutRow_;   // the row whose sign-out button was pressed last
    Lifetime life_;   // last: it ends before what its callbacks touch
};
