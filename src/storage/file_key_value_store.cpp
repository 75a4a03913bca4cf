#include "storage/file_key_value_store.h"

#include "platform/host.h"
#include "util/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A JSON string literal: Qt writes only documents, so the value goes out as a one-item array
// whose brackets are then dropped.
QByteArray encodeString(const QString& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

std::optional<QString> decodeString(const QByteArray& bytes) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = strict(bytes);
    if (strict.hasError()) return std::nullopt;
    // Wrapped back into an array; a content that is more than one JSON value cannot come
    // out as an array of exactly one item.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1 || !array.first().isString()) return std::nullopt;
    QString value = array.first().toString();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

// QSaveFile writes "<file>.XXXXXX" where the system has no unnamed temporary files; "<file>.tmp"
// is the older scheme's name. A write killed with its process leaves either behind for good,
// so each write of a key sweeps its key's leftovers that are clearly not in progress.
void removeStaleTemporaries(const QDir& folder, const QString& fileName) {
    const QRegularExpression leftover(QStringLiteral("^%1\\.([A-Za-z0-9]{6}|tmp)$").arg(QRegularExpression::escape(fileName)));
    const QDateTime before = Clock::current().now().addSecs(-std::chrono::seconds(FileKeyValueStore::staleTemporary).count());
    const auto entries = folder.entryInfoList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (leftover.match(entry.fileName()).hasMatch() && entry.lastModified() < before) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

}  // namespace

// One "_" per character, not per UTF-16 unit: a character beyond the Basic Multilingual
// Plane, such as an emoji, is one character, and a lone surrogate counts as one too.
QString FileKeyValueStore::fileName(const QString& key) {
    QString name;
    name.reserve(key.size() + 5);
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t u = key[i].unicode();
        const bool safe = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '.' || u == '-';
        name += safe ? QChar(u) : QChar(u'_');
        if (QChar::isHighSurrogate(u) && i + 1 < key.size() && key[i + 1].isLowSurrogate()) ++i;
    }
    return name + QStringLiteral(".json");
}

QCoro::Task<std::optional<QString>> FileKeyValueStore::read(QString key) {
    QFile file(Host::appDataFile(fileName(key)));
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return decodeString(file.readAll());
}

// The file is a few hundred bytes, so the write runs to its end without suspending: writes of
// one key never interleave inside the process, and the last one issued is the one kept. Other
// processes write through their own uniquely named temporary files, and the rename makes
// the last finished write win whole.
QCoro::Task<> FileKeyValueStore::write(QString key, QString value) {
    if (!Host::ensureAppData()) co_return;
    const QString name = fileName(key);
    removeStaleTemporaries(QDir(Host::appData()), name);
    QSaveFile file(Host::appDataFile(name));
    if (!file.open(QIODevice::WriteOnly)) co_return;
    // Some values are secrets kept in clear where the system cannot seal them for the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = encodeString(value);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        co_return;
    }
    file.commit();   // flushed to disk, then renamed over the key's file
}

QCoro::Task<> FileKeyValueStore::remove(QString key) {
    QFile::remove(Host::appDataFile(fileName(key)));
    co_return;
}
