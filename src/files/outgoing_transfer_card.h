#pragma once

#include "models/ownership_transfer.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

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
    QCoro::Task<> cancel();
    void setBusy(bool busy);

    OwnershipTransfer offer_;
    bool busy_ = false;
    SecondaryButton* callBack_;
};
