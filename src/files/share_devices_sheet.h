#pragma once

#include "files/share_duration.h"
#include "models/device_share.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class ApiException;
class AppState;
class AppChip;
class AppTextField;
class PrimaryButton;
class QVBoxLayout;
class StyledText;

// What the recipient field holds: the recipient to send (an account number in groups of four,
// or the address as typed), or the reason it cannot be sent.
struct RecipientCheck {
    std::optional<QString> recipient;
    QString error;
};
RecipientCheck checkShareRecipient(const QString& typed, const QString& ownEmail, std::optional<qint64> ownNumber);
// The field's error for a refused invitation of one phone, and a phone's reason in a batch.
QString shareRefusal(const ApiException& error, const QString& recipient);
QString batchRefusal(const ApiException& error, const QString& recipient);

// The invitation sent for one phone: who it went to, how long it lasts, and its link to copy
// or share; "Done" closes the sheet with the share.
class InviteSentView : public QWidget {
    Q_OBJECT
public:
    InviteSentView(const DeviceShare& share, const QString& label, QWidget* parent = nullptr);

private:
    QCoro::Task<> copyLink(QString url);
};

// The share invite sheet for one phone or several: the recipient by e-mail or account number,
// how long the share lasts, "Send invite". One phone ends on the invite-sent view; several are
// invited one after the other, waiting out the service's rate limit, and the ones that failed
// stay on the form with their reasons. A batch goes on when the sheet is dismissed.
class ShareDevicesSheet : public QWidget {
    Q_OBJECT
public:
    ShareDevicesSheet(AppState& state, QStringList ids, QString note, std::shared_ptr<std::optional<DeviceShare>> result,
                      QWidget* parent = nullptr);

    const QStringList& ids() const { return ids_; }
    const ShareDuration& duration() const { return duration_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    AppTextField* field() const { return field_; }
    PrimaryButton* sendButton() const { return send_; }
    QString title() const;

    // "Send invite" and Enter in the field.
    void submit();
    // What a run tells the sheet while it still exists.
    void setDone(int done);
    void failed(const QString& error);
    void sentOne(const std::optional<DeviceShare>& share);
    void batchFailed(int done, const QList<std::pair<QString, QString>>& failures);
    void batchSent(int done, const QString& recipient);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refit();
    QString phoneLabel() const;
    void pickCustomEnd();
    void choose(const ShareDuration& duration);
    void refresh();

    QPointer<AppState> state_;
    QStringList ids_;
    QString note_;
    std::shared_ptr<std::optional<DeviceShare>> result_;
    ShareDuration duration_ = ShareDuration::week();
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<DeviceShare> sent_;
    int done_ = 0;

    QWidget* form_;
    StyledText* title_;
    AppTextField* field_;
    QList<AppChip*> chips_;
    AppChip* custom_;
    PrimaryButton* send_;
    QVBoxLayout* column_;
    QPointer<InviteSentView> sentView_;
    Lifetime life_;   // last: it ends before what its continuations touch
};

// The sheet for one phone; gives the share that "Done" closed the invite-sent view with, or
// none when the sheet was dismissed.
QCoro::Task<std::optional<DeviceShare>> showShareDeviceSheet(QWidget* context, QString deviceId);
// The sheet for the given phones, with `note` (the chosen phones left out) under its text; a
// batch closes it without a result.
QCoro::Task<std::optional<DeviceShare>> showShareDevicesSheet(QWidget* context, QStringList ids, QString note = {});
