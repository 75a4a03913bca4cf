/*
 * Finds media types in two independent ways: documents by looking up the file name's extension in
 * a fixed table, pictures by comparing their leading bytes with known signatures. The extension
 * list and the lookup read the same table, so a new row reaches both.
 */
#include "util/document_types.h"

#include <array>

namespace {

struct DocumentType {
    const char* extension;
    const char* mediaType;
};
// Extensions must be lower case here, because the lookup lowers only the file's side. The row
// count is part of the type, so it changes with the rows.
constexpr std::array<DocumentType, 8> documentTypes{{
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"zip", "application/zip"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
}};

}  // namespace

QStringList documentExtensions() {
    QStringList extensions;
    for (const DocumentType& type : documentTypes) extensions << QLatin1String(type.extension);
    return extensions;
}

std::optional<QString> documentTypeOf(const QString& fileName) {
    // Only the last dot counts: "scan.old.PDF" gives "pdf". A name ending in a dot gives an empty
    // extension, which matches no row.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return std::nullopt;
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const DocumentType& type : documentTypes)
        if (extension == QLatin1String(type.extension)) return QString::fromLatin1(type.mediaType);
    return std::nullopt;
}

std::optional<QString> imageTypeOf(const QByteArray& bytes) {
    // mid() cuts at the end of the data, so input that is too short compares unequal instead of
    // being read past its end.
    const auto at = [&bytes](qsizetype offset, QByteArrayView text) { return bytes.mid(offset, text.size()) == text.toByteArray(); };
    if (bytes.size() > 8 && at(0, "\x89PNG")) return QStringLiteral("image/png");
    if (bytes.size() > 3 && at(0, "\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (at(0, "GIF87a") || at(0, "GIF89a")) return QStringLiteral("image/gif");
    if (bytes.size() >= 12 && at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("image/webp");
    if (at(0, "BM")) return QStringLiteral("image/bmp");
    // The explicit length keeps the zero byte in the signature; a plain literal would end at it,
    // and "MM" alone would then pass.
    if (at(0, QByteArrayView("II*\0", 4)) || at(0, QByteArrayView("MM\0*", 4))) return QStringLiteral("image/tiff");
    if (bytes.size() >= 12 && at(4, "ftyp")) {
        // The brand is the four bytes after "ftyp", offsets 8 to 11; other brands, such as those
        // of videos, fall through to none.
        const QByteArray brand = bytes.mid(8, 4);
        if (brand == "avif" || brand == "avis") return QStringLiteral("image/avif");
        for (const char* heic : {"heic", "heix", "hevc", "mif1", "msf1", "heif"}) {
            if (brand == heic) return QStringLiteral("image/heic");
        }
    }
    return std::nullopt;
}
