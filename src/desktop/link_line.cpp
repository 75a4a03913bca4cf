#include "desktop/link_line.h"

#include "util/line_splitter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// A one-element array serialises any value, a text or null included; its brackets go.
QByteArray scalar(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

namespace LinkLine {

QByteArray encode(const Members& members) {
    QByteArray line("{");
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) line += ',';
        first = false;
        line += scalar(key) + ':' + scalar(value);
    }
    line += "}\n";
    return line;
}

Read decode(const QByteArray& line) {
    Read read;
    const auto text = LineSplitter::decode(line);
    read.text = text ? *text : QString::fromUtf8(line);
    if (read.text.trimmed().isEmpty()) {
        read.kind = text ? Read::Kind::blank : Read::Kind::notJson;
        return read;
    }
    if (!text) {
        read.kind = Read::Kind::notJson;
        return read;
    }
    QJsonParseError error;
    // Wrapped, so a bare number or text parses too (and is then not an object).
    const QJsonDocument document = QJsonDocument::fromJson('[' + line + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        read.kind = Read::Kind::notJson;
    } else if (const QJsonValue value = document.array().first(); !value.isObject()) {
        read.kind = Read::Kind::notObject;
    } else {
        read.kind = Read::Kind::object;
        read.object = value.toObject();
    }
    return read;
}

}  // namespace LinkLine
