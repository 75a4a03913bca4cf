#pragma once

#include "models/device_share.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class OutgoingTransferCard;
class PrimaryButton;
class QVBoxLayout;
class ScreenHeader;
class StyledText;

// What the options sheet of one person offers, in this order.
enum class ShareAction { duration, link, resend, remove };

// A phone's sharing page: who may use the phone, inviting more people, and each person's
// access (how long, the invite link, the invite mail again, removing it). It keeps the phone's
// id only and reads the phone from the state at every change; the people list is loaded when
// the page is first shown, and again only on "Try again" and after an invitation.
class SharingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SharingScreen(const QString& deviceId, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // The people listed: pending and active shares, active first, newest first.
    const std::optional<QList<DeviceShare>>& shares() const { return shares_; }
    bool loading() const { return loading_; }
    bool unavailable() const { return unavailable_; }

    // The status line of a person: "Previous owner · " for a former owner, the status's label,
    // " · " and how long the share lasts.
    static QString statusLine(const DeviceShare& share);
    // Pending and active shares only, active first, then newest first; no creation time last.
    static QList<DeviceShare> listed(const QList<DeviceShare>& shares);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void invite();
    void options(const DeviceShare& share);
    void changeDuration(const DeviceShare& share);
    void resend(const DeviceShare& share);
    void remove(const DeviceShare& share, const QString& phoneName);
    void fail(const ActionFailure& failure);
    void refreshPhone();   // what follows the state: heading, offer card, button, expired line
    void refreshList();    // what follows the page's own state: count and list

    QString deviceId_;
    std::optional<QList<DeviceShare>> shares_;
    bool loading_ = true;
    bool unavailable_ = false;
    std::optional<QString> error_;

    QWidget* body_;
    ScreenHeader* header_;
    QVBoxLayout* offerSlot_;
    QWidget* offerBox_ = nullptr;   // the card with the gap below it
    OutgoingTransferCard* offerCard_ = nullptr;
    PrimaryButton* share_;
    StyledText* expired_;
    StyledText* count_;
    QVBoxLayout* listSlot_;
    QPointer<QWidget> list_;
    ScreenAction loadAction_{QStringLiteral("sharing")};
    ScreenAction action_{QStringLiteral("sharing")};   // a change to one person's access
    Lifetime life_;   // last: it ends before what its continuations touch
};

// Hands an invite link to the user: offered to the system's share facility, else copied, with
// a toast; without a link, a toast says it is in the invite mail.
QCoro::Task<> sendInviteLink(QWidget* context, QString name, std::optional<QString> url);
