#pragma once

#include "models/ownership_transfer.h"

#include <QWidget>

class StyledText;

// The ownership offer the owner made for a phone, on its sharing page: to whom and how long it
// stays open. Calling it back comes with the transfer card itself.
class OutgoingTransferCard : public QWidget {
    Q_OBJECT
public:
    explicit OutgoingTransferCard(OwnershipTransfer offer, QWidget* parent = nullptr);
    const OwnershipTransfer& offer() const { return offer_; }

private:
    OwnershipTransfer offer_;
};
