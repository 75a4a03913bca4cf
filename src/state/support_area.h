#pragma once

#include "models/support_message.h"
#include "models/support_ticket.h"
#include "state/state_area.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AppState;
class ApiTicket;
class ApiTicketMessage;

// The account's support conversations and every support operation the support screens and
// the report shortcuts use. Uploads are described to the crash reporter before they start and
// reported when they fail.
class SupportArea final : public StateArea {
public:
    explicit SupportArea(AppState& state) : state_(state) {}

    // The service's order after a list load; tickets learned otherwise replace theirs in place
    // or go first.
    const QList<SupportTicket>& supportTickets() const { return tickets_; }
    // False for good once the list route proves missing.
    bool supportAvailable() const { return supportAvailable_; }
    bool supportTicketsLoaded() const { return loaded_; }
    // Raised by each successful list load; open conversations refresh on its change.
    int supportRevision() const { return revision_; }
    bool ticketReadAvailable() const { return readAvailable_; }
    // Tickets, not messages, with replies not seen.
    int supportUnreadCount() const;

    QCoro::Task<> loadSupportTickets();
    QCoro::Task<SupportTicket> openSupportTicket(std::optional<QByteArray> attachment, QString attachmentName, QString body,
                                                 SupportCategory category, std::optional<QString> deviceId,
                                                 std::optional<QString> invoiceId, SupportSeverity severity, QString subject);
    // Also marks the conversation and its notifications read.
    QCoro::Task<std::pair<SupportTicket, QList<SupportMessage>>> supportThread(QString ticketId);
    // The sent message, its attachment already holding the sent bytes.
    QCoro::Task<SupportMessage> replyToSupportTicket(QString ticketId, std::optional<QByteArray> attachment,
                                                     QString attachmentName, QString body);
    QCoro::Task<SupportTicket> solveSupportTicket(QString ticketId);
    QCoro::Task<SupportTicket> reopenSupportTicket(QString ticketId);
    QCoro::Task<SupportTicket> rateSupportTicket(QString ticketId, int score);
    // Pictures, through the image cache; an empty answer or a refusal is reported.
    QCoro::Task<std::optional<QByteArray>> supportAttachmentBytes(QString ticketId, SupportAttachment attachment);
    // Other files; bytes already held are used as they are.
    QCoro::Task<std::optional<QByteArray>> supportDocumentBytes(QString ticketId, SupportAttachment attachment);

    static SupportTicket mapTicket(const ApiTicket& ticket);
    static SupportMessage mapTicketMessage(const ApiTicketMessage& message);
    // The multipart part's content type and file name: the bytes decide before the name does.
    static QString uploadType(const QString& name, const QByteArray& bytes);
    static QString imageFilename(const QString& name, const QByteArray& bytes);

    QCoro::Task<> loadForSession(LoadWave wave) override;
    void resetForSessionEnd() override;

private:
    // Where the ticket `id` is in the list, or its end.
    QList<SupportTicket>::iterator listedTicket(const QString& id);
    // Puts the answer in the list (in place, or first when new) and notifies, only while the
    // session it was asked in is still current; either way returns it mapped.
    SupportTicket rememberTicket(bool sessionCurrent, const ApiTicket& ticket);
    QCoro::Task<SupportTicket> changeTicket(QString ticketId, QCoro::Task<ApiTicket> request);
    QCoro::Task<> markRead(SupportTicket ticket);

    AppState& state_;
    QList<SupportTicket> tickets_;
    bool supportAvailable_ = true;
    bool loaded_ = false;
    int revision_ = 0;
    bool readAvailable_ = true;
};
