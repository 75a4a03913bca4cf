#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The document kinds the service takes as attachments, by lower-cased extension.
QStringList documentExtensions();
// The media type of a document by its lower-cased extension, none for any other.
std::optional<QString> documentTypeOf(const QString& fileName);
