#include "reply.h"

#include <QJsonDocument>

Reply Reply::json(const QJsonObject& object, int status) {
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

Reply Reply::error(const Refusal& refusal) {
    return json({{"error", QJsonObject{{"code", refusal.code},
                                        {"message", refusal.message},
                                        {"retryable", refusal.retryable},
                                        {"details", refusal.details}}}},
                refusal.status);
}
