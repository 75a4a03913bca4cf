#pragma once

#include "models/billing_term.h"
#include "util/lifetime.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class PrimaryButton;

// The bottom bar of a running phone's subscription page: "Renew" extends the paid time by a
// term picked in the renew sheet. Only a confirmed address may renew.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 48;
    static constexpr int bottomGap = 12;   // above the bottom safe area, which is none on a desktop

    // `openExtend`: the renew sheet opens by itself once, after the bar's first frame, when the
    // address is confirmed by then.
    ActionBar(QString deviceId, bool openExtend, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    bool openExtend() const { return openExtend_; }
    PrimaryButton* renewButton() const { return renew_; }

    // Shows the renew sheet and extends by the term it closes with, while the page is shown.
    void showExtend();
    // Sends the extension by `term` and tells how it went.
    QCoro::Task<> extend(BillingTerm term);

protected:

private:
    void refresh();

    QString deviceId_;
    bool openExtend_;
    PrimaryButton* renew_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
