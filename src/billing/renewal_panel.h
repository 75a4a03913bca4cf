#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class AppState;

// What the renewal panel's actions do, given by the screen that shows it.
struct RenewalPanelActions {
    std::function<void(const QString& phoneId)> openPhone;   // a phone's subscription
    std::function<void(qint64 shortfallCents)> addMoney;      // none: the wallet cannot be topped up
    std::function<void()> showRest;                           // the renewals that do not fit
};

// The panel of phones whose renewal needs the user. Renewals are not followed yet: the list
// is always empty and the panel shows nothing.
class RenewalPanel : public QWidget {
    Q_OBJECT
public:
    RenewalPanel(QStringList renewals, RenewalPanelActions actions, QWidget* parent = nullptr);

    // The ids of the phones whose renewal needs the user.
    static QStringList renewalsOf(const AppState& state);

    const QStringList& renewals() const { return renewals_; }

private:
    QStringList renewals_;
    RenewalPanelActions actions_;
};
