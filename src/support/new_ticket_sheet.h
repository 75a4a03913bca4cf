#pragma once

#include "models/support_choices.h"
#include "state/screen_action.h"
#include "util/lifetime.h"
#include "util/shared_completion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppIconButton;
class AppState;
class AppTextField;
class ApiException;
class ApiInvoice;
class AttachmentPicker;
class PickChip;
class PrimaryButton;
class StyledText;
struct RozorOdive;
class WrapRow;

// The invoices a sheet of `category` offers: for "refund" only refundable top-ups. Dated ones
// newest first, then the undated ones in the service's order.
QList<ApiInvoice> choosableInvoices(const QList<ApiInvoice>& loaded, SupportCategory category);

// The subject a ticket is sent with: the given one (at most 200 characters), else the message's
// first non-blank line (over 80 characters: its first 77 and "..."); empty when neither has text.
QString subjectFor(const QString& givenSubject, const QString& message);

// What the new-conversation sheet opens with; every value may be left out.
struct NewTicketPrefill {
    SupportCategory category = SupportCategory::other;
    QString deviceId;                       // the phone it is about
    QString invoiceId;                      // the invoice it is about
    QString subject;                        // never shown, always sent
    QString firstLine;                      // the message begins with it
    std::optional<QByteArray> attachment;   // a picture or document
    QString attachmentNote;                 // its file name or caption; "Screenshot" when empty
};

// The one place a support conversation is started: the message, its category, phone, invoice
// and urgency, one attachment, and sending through the state. It closes with the new ticket's
// id; the caller opens the conversation.
class NewTicketSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int messageLimit = 5000;   // code points
    static inline const QString defaultNote = QStringLiteral("Screenshot");

    NewTicketSheet(AppState& state, NewTicketPrefill prefill, QWidget* parent = nullptr);
    ~NewTicketSheet() override;

    SupportCategory category() const { return category_; }
    SupportSeverity severity() const { return severity_; }
    const QString& deviceId() const { return deviceId_; }     // empty: none
    const QString& invoiceId() const { return invoiceId_; }   // empty: none
    const QString& subject() const { return subject_; }      // the given one, never shown
    QString messageText() const;
    const std::optional<QByteArray>& attachment() const { return attachment_; }
    const QString& attachmentNote() const { return attachmentNote_; }
    bool isSending() const { return sending_.busy(); }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<QList<ApiInvoice>>& invoices() const { return invoices_; }

    // The parts a user reaches.
    QString title() const;
    QString aboutLine() const;
    AppTextField* messageField() const { return message_; }
    PickChip* categoryChip() const { return categoryChip_; }
    PickChip* phoneChip() const { return phoneChip_; }        // null while not shown
    PickChip* invoiceChip() const { return invoiceChip_; }    // null while not shown
    PickChip* severityChip() const { return severityChip_; }
    AttachmentPicker* attachmentPreview() const { return preview_; }   // null without an attachment
    AppIconButton* attachButton() const { return attach_; }            // null with an attachment
    PrimaryButton* sendButton() const { return send_; }

    // The about text: what the conversation is about, when the sheet knows.
    std::optional<QString> aboutText() const;

private:
    const RozorOdive* phone() const;
    // Opened for a phone that is still on the account and still the chosen one: no picker.
    bool phoneFixed() const;
    std::optional<ApiInvoice> invoice() const;

    void refresh();
    void refreshChips();
    void refreshAttachment();
    void setError(std::optional<QString> error);
    void clearError();

    // Runs `then` (if any) with the invoices in: at once when they are, else once the one load
    // of them ends, while the sheet lives.
    void withInvoices(std::function<void()> then);
    void pickCategory();
    void pickSeverity();
    void pickInvoice();
    void pickDevice();
    void pickImage(QWidget* context);
    void send();
    void applyCategory(SupportCategory category);

    AppState& state_;
    QString subject_;
    SupportCategory category_;
    SupportSeverity severity_ = SupportSeverity::normal;
    std::optional<QByteArray> attachment_;
    QString attachmentNote_;
    const QString givenDeviceId_;
    QString deviceId_;
    QString invoiceId_;
    std::optional<QList<ApiInvoice>> invoices_;
    SingleFlight<QList<ApiInvoice>> invoicesLoad_;
    ScreenAction sending_;   // stays busy after a success: the sheet closes with it
    std::optional<QString> error_;

    StyledText* title_;
    StyledText* about_;
    AppTextField* message_;
    WrapRow* chips_;
    PickChip* categoryChip_ = nullptr;
    PickChip* phoneChip_ = nullptr;
    PickChip* invoiceChip_ = nullptr;
    PickChip* severityChip_ = nullptr;
    QWidget* previewGap_;
    AttachmentPicker* preview_ = nullptr;
    AppIconButton* attach_;
    QWidget* attachGap_;
    PrimaryButton* send_;
    class ConsentLine;
    ConsentLine* consent_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The error line a failed send shows, worded from the refusal.
QString newTicketSendFailure(const ApiException& error);

// Opens the new-conversation sheet; the new ticket's id, or none when the user closes it
// without sending.
QCoro::Task<std::optional<QString>> showNewTicketSheet(QWidget* context, SupportCategory category = SupportCategory::other,
                                                       QString deviceId = {}, QString subject = {},
                                                       QString firstLine = {}, QString invoiceId = {},
                                                       std::optional<QByteArray> attachment = std::nullopt,
                                                       QString attachmentNote = {});
