#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>
#include <utility>

// One HTTP request as the routes see it.
struct Request {
    QByteArray method;
    QString path;   // as sent: percent-encoded, without the query
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString peer;

    QJsonObject json;       // the body once parsed; empty when there was none
    QStringList ids;        // the decoded values of the route's {} segments, in order
    QString accountId;      // the bearer's account, on routes that need a token
    QString sessionId;      // the bearer's signed-in session

    QByteArray header(const QByteArray& name) const;   // case-insensitive; "" when absent
    QString bearer() const;                              // the token of "authorization: Bearer …"
    QString queryValue(const QString& key) const;      // fully decoded; "" when absent

    // Body fields. A required field that is missing or not text refuses the request with 400.
    QString text(const QString& key) const;
    std::optional<QString> optionalText(const QString& key) const;
    // The part named `field` of a multipart/form-data body: its bytes and its content type.
    std::optional<std::pair<QByteArray, QByteArray>> formFile(const QByteArray& field) const;

    // Every part of a multipart/form-data body in order; none for another body.
    struct FormPart {
        QByteArray name;
        std::optional<QString> filename;   // set for a file part
        QByteArray contentType;
        QByteArray bytes;
    };
    QList<FormPart> formParts() const;
};
