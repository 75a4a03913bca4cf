/*
 * Runs the new-ticket sheet and then the conversation in one coroutine, so whoever awaits it waits
 * for both.
 */
#include "support/start_and_open.h"

#include "support/new_ticket_sheet.h"
#include "support/support_thread.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<> startAndOpen(QWidget* context, SupportCategory category, QString deviceId, QString subject, QString firstLine,
                           QString invoiceId, std::optional<QByteArray> attachment, QString attachmentNote) {
    // The widget can be destroyed while the sheet is awaited. The QPointer then reads as null,
    // where the plain pointer would dangle.
    const QPointer<QWidget> caller(context);
    const std::optional<QString> ticketId =
        co_await showNewTicketSheet(context, category, std::move(deviceId), std::move(subject), std::move(firstLine),
                                    std::move(invoiceId), std::move(attachment), std::move(attachmentNote));
    if (!ticketId || !caller || !caller->isVisible()) co_return;
    co_await openSupportThread(caller, *ticketId);
}
