#include "request.h"

#include "reply.h"

#include <QJsonValue>

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString Request::bearer() const {
    const QByteArray value = header("authorization").trimmed();
    if (value.size() < 7 || value.left(7).compare("bearer ", Qt::CaseInsensitive) != 0) return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QString Request::queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }

QString Request::text(const QString& key) const {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        throw Refusal{400, QStringLiteral("invalid_request"),
                      QStringLiteral("The field \"%1\" must be text.").arg(key), false, {{"field", key}}};
    }
    return value.toString();
}

std::optional<QString> Request::optionalText(const QString& key) const {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return text(key);
}

namespace {

// The `name` parameter of a part's content-disposition header; a "filename" parameter is
// another thing, even when its value is the same word.
QByteArray partName(const QByteArray& headers) {
    for (const QByteArray& line : headers.split('\n')) {
        if (!line.trimmed().toLower().startsWith("content-disposition:")) continue;
        const QList<QByteArray> parameters = line.mid(line.indexOf(':') + 1).split(';');
        for (const QByteArray& parameter : parameters) {
            const qsizetype equals = parameter.indexOf('=');
            if (equals < 0 || parameter.left(equals).trimmed().toLower() != "name") continue;
            QByteArray value = parameter.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

}  // namespace

QList<Request::FormPart> Request::formParts() const {
    QList<FormPart> parts;
    const QByteArray type = header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.toLower().startsWith("multipart/form-data") || at < 0) return parts;
    QByteArray boundary = type.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0) boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray separator = "--" + boundary;
    qsizetype part = body.indexOf(separator);
    while (part >= 0) {
        const qsizetype headersStart = part + separator.size() + 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0) break;
        const qsizetype next = body.indexOf("\r\n" + separator, headersEnd);
        if (next < 0) break;
        const QByteArray headers = body.mid(headersStart, headersEnd - headersStart);
        FormPart made{partName(headers), std::nullopt, QByteArray(), body.mid(headersEnd + 4, next - headersEnd - 4)};
        for (const QByteArray& line : headers.split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-type:")) made.contentType = line.mid(line.indexOf(':') + 1).trimmed();
            if (!lower.startsWith("content-disposition:")) continue;
            const qsizetype name = lower.indexOf("filename=\"");
            if (name < 0) continue;
            const QByteArray rest = line.trimmed().mid(name + 10);
            made.filename = QString::fromUtf8(rest.left(rest.indexOf('"')));
        }
        parts.append(made);
        part = next + 2;
    }
    return parts;
}

std::optional<std::pair<QByteArray, QByteArray>> Request::formFile(const QByteArray& field) const {
    const QByteArray type = header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0) return std::nullopt;
    QByteArray boundary = type.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0) boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray separator = "--" + boundary;
    qsizetype part = body.indexOf(separator);
    while (part >= 0) {
        const qsizetype headersStart = part + separator.size() + 2;   // past "\r\n"
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0) return std::nullopt;
        const qsizetype next = body.indexOf("\r\n" + separator, headersEnd);
        if (next < 0) return std::nullopt;
        const QByteArray headers = body.mid(headersStart, headersEnd - headersStart);
        if (partName(headers) == field) {
            QByteArray contentType;
            for (const QByteArray& line : headers.split('\n')) {
                if (line.toLower().startsWith("content-type:")) contentType = line.mid(13).trimmed();
            }
            return std::make_pair(body.mid(headersEnd + 4, next - headersEnd - 4), contentType);
        }
        part = next + 2;
    }
    return std::nullopt;
}

