#pragma once

#include "models/transfer_carry.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class AppState;
class AppSwitch;
class AppTextField;
class PrimaryButton;
class QVBoxLayout;
class SecondaryButton;
class SettingsRow;
class StyledText;

// What the recipient field of the transfer sheet holds: the recipient to name in the offer (an
// account number in groups of four, or the address as typed), or why it cannot be sent. Only an
// "@" is asked of an address; the service knows which accounts exist.
struct TransferRecipient {
    std::optional<QString> recipient;
    QString error;
};
TransferRecipient checkTransferRecipient(const QString& typed, std::optional<qint64> ownNumber);
// The sentence of the confirmation on what the sender keeps.
QString keepSentence(const TransferCarry& carry);

// How the transfer sheet ended: every offer sent, or left for sharing the phones instead.
struct TransferOutcome {
    bool sent = false;
    bool shareInstead = false;
    QStringList ids;   // the phones to share instead
};

// The sheet that offers the ownership of one phone or several to another account: recipient,
// message, what goes along and whether the sender keeps access, "Send offer" after a
// confirmation. Offers go one phone at a time; a refusal stays on the form with its reason and,
// where it helps, "Share it instead" or "Call that offer back".
class TransferSheet : public QWidget {
    Q_OBJECT
public:
    TransferSheet(AppState& state, QStringList ids, QString note, std::shared_ptr<TransferOutcome> outcome,
                  QWidget* parent = nullptr);

    const QStringList& ids() const { return ids_; }
    const TransferCarry& carry() const { return carry_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    AppTextField* recipientField() const { return recipient_; }
    AppTextField* messageField() const { return message_; }
    PrimaryButton* sendButton() const { return send_; }
    QString title() const;

    // "Send offer" and Enter in the recipient field.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Failure {
        QString id;
        QString reason;
    };

    // How a batch of offers ended; none of it when the state went (signed out) on the way.
    struct BatchOutcome {
        int offered = 0;
        QList<Failure> failures;
        QStringList untried;
        bool shareInstead = false;
        bool stateGone = false;
    };

    void offerOne(const QString& recipient, bool byNumber);
    void submitMany(const QString& recipient, bool byNumber);
    static QCoro::Task<BatchOutcome> offerEach(QPointer<AppState> state, QStringList ids, TransferCarry carry, QString recipient,
                                               std::optional<QString> words, bool byNumber);
    void callBack();
    void pickAccessSpan();
    void shareInstead();
    void batchFailed(int offered, const QList<Failure>& failures, const QStringList& untried, bool shareInstead);
    void setCarry(const TransferCarry& carry);
    void fieldEdited();
    QString phoneLabel() const;
    QString phoneName(const QString& id) const;
    SettingsRow* carryRow(const QString& label, bool TransferCarry::*flag);
    void placeSpanRow();
    void refresh();
    void refit();

    QPointer<AppState> state_;
    QStringList ids_;
    QString note_;
    std::shared_ptr<TransferOutcome> outcome_;
    TransferCarry carry_;
    bool busy_ = false;
    bool confirming_ = false;
    bool callingBack_ = false;
    bool offerShare_ = false;
    bool offerCallBack_ = false;
    std::optional<QString> error_;

    QWidget* content_;
    StyledText* title_;
    AppTextField* recipient_;
    SecondaryButton* callBackButton_;
    SecondaryButton* shareButton_;
    AppTextField* message_;
    QList<std::pair<AppSwitch*, bool TransferCarry::*>> switches_;
    QWidget* spanBlock_;
    QVBoxLayout* spanSlot_;
    SettingsRow* spanRow_ = nullptr;
    QString spanShown_;
    PrimaryButton* send_;
    ScreenAction offerAction_{QStringLiteral("transfer")};
    ScreenAction callBackAction_{QStringLiteral("transfer")};
    Lifetime life_;   // last: it ends before what its continuations touch
};

// The offer sheet for one phone; true when the offer was sent, false when the sheet was
// dismissed or left for sharing the phone instead.
QCoro::Task<bool> showTransferSheet(QWidget* context, QString deviceId);

// The offer sheet for several phones with `note` (the chosen phones left out); true only when
// every offer was sent.
QCoro::Task<bool> showTransferDevicesSheet(QWidget* context, QStringList deviceIds, QString note = {});
