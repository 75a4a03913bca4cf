#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A file attached to a support message; its bytes come later, once downloaded.
struct SupportAttachment {
    QString id{};
    QString contentType{};   // a MIME type
    qint64 sizeBytes = 0;
    std::optional<QString> fileName{};
    std::optional<QString> url{};          // where the service serves it
    std::optional<QByteArray> bytes{};

    // A copy with the bytes replaced; none keeps the old ones.
    SupportAttachment withBytes(std::optional<QByteArray> newBytes) const;
    bool isImage() const { return contentType.startsWith(QLatin1String("image/")); }
    // The file name, else a name for the kind of file ("Document.pdf", "Picture", "File").
    QString displayName() const;

    friend bool operator==(const SupportAttachment&, const SupportAttachment&) = default;
};
