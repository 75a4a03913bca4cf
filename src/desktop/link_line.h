#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

// The framing of the phone-window link: one JSON object per line, its members in a fixed
// order (QJsonObject would sort them), UTF-8, ending in a line feed.
namespace LinkLine {

using Members = QList<std::pair<QString, QJsonValue>>;

QByteArray encode(const Members& members);

struct Read {
    enum class Kind { blank, notJson, notObject, object };
    Kind kind = Kind::blank;
    QString text;          // the line as text (lossy when it was not UTF-8)
    QJsonObject object;    // Kind::object only
};
// Decodes one line strictly as UTF-8; a line that is not is not JSON either.
Read decode(const QByteArray& line);

}  // namespace LinkLine
