#pragma once

#include "models/support_choices.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The one step every report shortcut and the list's "New conversation" end in: the new-ticket
// sheet, then the new conversation, opened only when a ticket came back and `context` is still
// shown.
QCoro::Task<> startAndOpen(QWidget* context, SupportCategory category = SupportCategory::other, QString deviceId = {},
                           QString subject = {}, QString firstLine = {}, QString invoiceId = {},
                           std::optional<QByteArray> attachment = std::nullopt, QString attachmentNote = {});
