/*
 * Gives an attachment its downloaded bytes on a copy, and a readable name when the service sent
 * none.
 */
#include "models/support_attachment.h"

using namespace Qt::Literals::StringLiterals;

SupportAttachment SupportAttachment::withBytes(std::optional<QByteArray> newBytes) const {
    SupportAttachment copy = *this;
    if (newBytes) copy.bytes = std::move(newBytes);
    return copy;
}

QString SupportAttachment::displayName() const {
    // A name that is set wins even when it is empty; the fallbacks below serve only a missing one.
    if (fileName) return *fileName;
    struct Named { QLatin1StringView type; const char* name; };
    static constexpr Named documents[] = {
        {"application/pdf"_L1, "Document.pdf"},
        {"application/msword"_L1, "Document.doc"},
        {"application/vnd.ms-excel"_L1, "Spreadsheet.xls"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_L1, "Document.docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_L1, "Spreadsheet.xlsx"},
        {"application/zip"_L1, "Archive.zip"},
        {"text/csv"_L1, "Data.csv"},
        {"text/plain"_L1, "Notes.txt"},
    };
    // Compares the whole content type, case included. An unlisted "image/png" then becomes
    // "Picture", and an unlisted "audio/mpeg" becomes "File".
    for (const Named& document : documents)
        if (contentType == document.type) return QLatin1String(document.name);
    return isImage() ? QStringLiteral("Picture") : QStringLiteral("File");
}
