#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class SettingsRow;
class StyledText;

// The account's wallet number in a one-row group, copied on a tap, with a note on where others
// can use it to top the wallet up. It follows the application state and takes no space while
// the account has no number, its leading gap included.
class AccountNumberGroup : public QWidget {
    Q_OBJECT
public:
    // `leadingGap` sits above the group and goes with it.
    explicit AccountNumberGroup(int leadingGap = 0, QWidget* parent = nullptr);

    // The web site's top-up page as a bare site name and path ("orvane.example/recharge").
    static QString topUpAddress();
    static QString note();

    std::optional<qint64> shownNumber() const { return number_; }
    SettingsRow* row() const { return row_; }
    // Copies the number's digits and confirms it.
    void copy();

protected:

private:
    void refresh();

    std::optional<qint64> number_;
    SettingsRow* row_ = nullptr;
    QWidget* body_;
};
