/*
 * Forwards each operation to one process-wide key-value store and adds typed JSON reads on top.
 * Both typed reads share one helper, which parses the text and gives a null document for whatever
 * is absent or of the wrong kind.
 */
#include "storage/local_store.h"

#include "storage/channel_key_value_store.h"

#include <QJsonDocument>

namespace {

// The stored document of `key`, or none; what is stored but is not one is set aside.
QCoro::Task<QJsonDocument> readDocument(QString key, bool wantsObject) {
    const std::optional<QString> text = co_await LocalStore::read(key);
    // A null document is neither object nor array, so the caller's own kind check turns it into
    // none.
    if (!text) co_return QJsonDocument();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        co_await LocalStore::setAside(key, QStringLiteral("not JSON"));
        co_return QJsonDocument();
    }
    if (wantsObject ? document.isObject() : document.isArray()) co_return document;
    co_await LocalStore::setAside(key, wantsObject ? QStringLiteral("not a JSON object") : QStringLiteral("not a JSON list"));
    co_return QJsonDocument();
}

}  // namespace

std::unique_ptr<KeyValueStore>& LocalStore::store() {
    // Built on the first call and handed out by reference, so that use() can replace it in place.
    static std::unique_ptr<KeyValueStore> current = std::make_unique<ChannelKeyValueStore>();
    return current;
}

void LocalStore::use(std::unique_ptr<KeyValueStore> store) {
    // A null store is ignored, since the operations below dereference the current one unchecked.
    if (store) LocalStore::store() = std::move(store);
}

QCoro::Task<std::optional<QString>> LocalStore::read(QString key) { return store()->read(std::move(key)); }
QCoro::Task<> LocalStore::write(QString key, QString value) { return store()->write(std::move(key), std::move(value)); }
QCoro::Task<> LocalStore::remove(QString key) { return store()->remove(std::move(key)); }
QCoro::Task<> LocalStore::setAside(QString key, QString why) { return store()->setAside(std::move(key), std::move(why)); }

QCoro::Task<std::optional<QJsonObject>> LocalStore::readObject(QString key) {
    const QJsonDocument document = co_await readDocument(std::move(key), true);
    // A stored {} passes and comes back as an empty object, distinct from none.
    if (!document.isObject()) co_return std::nullopt;
    co_return document.object();
}

QCoro::Task<std::optional<QJsonArray>> LocalStore::readArray(QString key) {
    const QJsonDocument document = co_await readDocument(std::move(key), false);
    if (!document.isArray()) co_return std::nullopt;
    co_return document.array();
}
