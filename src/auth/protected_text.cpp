/*
 * Turns secret JSON text into its stored form and back, sealing it where the platform can. Reading
 * goes by the text itself, not by whether sealing is available now.
 */
#include "auth/protected_text.h"

#include "platform/data_protection.h"

#include <QByteArray>
#include <QStringDecoder>

namespace ProtectedText {

std::optional<QString> seal(const QString& json) {
    if (!platform::userSealAvailable()) return json;
    const auto sealed = platform::sealForUser(json.toUtf8().toStdString());
    if (!sealed) return std::nullopt;
    return QString::fromLatin1(QByteArray::fromStdString(*sealed).toBase64());
}

std::optional<QString> open(const QString& stored) {
    const QString trimmed = stored.trimmed();
    // Neither bracket belongs to the Base64 alphabet, so the first character is enough to tell
    // plain JSON from sealed text.
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty()) return std::nullopt;
    const auto plain = platform::unsealForUser((*decoded).toStdString());
    if (!plain) return std::nullopt;
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = strict(QByteArray::fromStdString(*plain));
    if (strict.hasError()) return std::nullopt;
    return text;
}

}  // namespace ProtectedText
