#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The document kinds the service takes as attachments, by lower-cased extension.
QStringList documentExtensions();
// The media type of a document by its lower-cased extension, none for any other.
std::optional<QString> documentTypeOf(const QString& fileName);

// The media type of a picture from its first bytes, whatever its name says; none for anything else.
std::optional<QString> imageTypeOf(const QByteArray& bytes);
