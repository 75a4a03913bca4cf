#include "util/document_types.h"

#include <array>

namespace {

struct DocumentType {
    const char* extension;
    const char* mediaType;
};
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
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return std::nullopt;
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const DocumentType& type : documentTypes)
        if (extension == QLatin1String(type.extension)) return QString::fromLatin1(type.mediaType);
    return std::nullopt;
}
