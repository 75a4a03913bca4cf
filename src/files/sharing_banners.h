#pragma once

#include "models/ownership_transfer.h"
#include "models/share_invitation.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ApiException;
class AppState;
class OverlayLayer;
class PrimaryButton;
class SecondaryButton;

// The face both banners share: the faint accent tint inside a border of the accent. Its text
// wraps, so the height it asks for follows the width it was given, also where the strip around
// it sizes its rows by their hints alone.
class SharingBanner : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A share invitation waiting for the user's answer, as a banner above the phones: who shares
// which phone until when, "Decline" and "Accept". Accepting reloads the phones and the
// invitations, which takes the banner away; its toasts go to the window's overlay.
class InvitationBanner : public SharingBanner {
    Q_OBJECT
public:
    explicit InvitationBanner(ShareInvitation invitation, QWidget* parent = nullptr);
    const ShareInvitation& invitation() const { return invitation_; }
    bool busy() const { return busy_; }

    // "<owner> shared <phone> with you".
    static QString title(const ShareInvitation& invitation);
    // What a refused answer says.
    static QString refusal(const ApiException& error, const ShareInvitation& invitation);

private:
    void answer(bool accept);
    // Sends the answer and toasts how it went, whether or not the banner stayed.
    static QCoro::Task<> send(AppState* state, QPointer<OverlayLayer> overlay, ShareInvitation invitation, bool accept);
    void setBusy(bool busy);

    ShareInvitation invitation_;
    bool busy_ = false;
    SecondaryButton* decline_;
    PrimaryButton* accept_;
    Lifetime life_;   // last: it ends before what the answer's end touches
};

// An ownership offer waiting for the user's answer, as a banner above the phones: who gives
// which phone, their message, who keeps access, "Decline" and "Accept" (asked once more).
class TransferBanner : public SharingBanner {
    Q_OBJECT
public:
    explicit TransferBanner(OwnershipTransfer offer, QWidget* parent = nullptr);
    const OwnershipTransfer& offer() const { return offer_; }
    bool busy() const { return busy_; }

    // "<from> is giving you <phone>".
    static QString title(const OwnershipTransfer& offer);
    // The sender's address, the phone's summary and the countdown, the empty ones left out.
    static QString detailLine(const OwnershipTransfer& offer);

private:
    void accept();
    void answer(bool accept);
    // Sends the answer and toasts how it went, whether or not the banner stayed.
    static QCoro::Task<> send(AppState* state, QPointer<OverlayLayer> overlay, OwnershipTransfer offer, bool accept);
    void setBusy(bool busy);

    OwnershipTransfer offer_;
    bool busy_ = false;
    SecondaryButton* decline_;
    PrimaryButton* accept_;
    Lifetime life_;   // last: it ends before what the confirmation's answer and the answer's end touch
};
