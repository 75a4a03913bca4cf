#pragma once

#include "models/ownership_transfer.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppState;
class OverlayLayer;
class SecondaryButton;

// The ownership offer the owner made for a phone, on its sharing page: to whom, how long it
// stays open, what the owner keeps and what goes along, and "Call the offer back".
class OutgoingTransferCard : public QWidget {
    Q_OBJECT
public:
    explicit OutgoingTransferCard(OwnershipTransfer offer, QWidget* parent = nullptr);
    const OwnershipTransfer& offer() const { return offer_; }
    bool busy() const { return busy_; }

private:
    void cancel();
    // Calls the offer back and toasts how it went, whether or not the card stayed.
    static QCoro::Task<> callBack(AppState* state, QPointer<OverlayLayer> overlay, QString deviceId);
    void setBusy(bool busy);

    OwnershipTransfer offer_;
    bool busy_ = false;
    SecondaryButton* callBack_;
    Lifetime life_;   // last: it ends before what the call-back's end touches
};
