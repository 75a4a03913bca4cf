#include "storage/local_store.h"

#include "storage/channel_key_value_store.h"

std::unique_ptr<KeyValueStore>& LocalStore::store() {
    static std::unique_ptr<KeyValueStore> current = std::make_unique<ChannelKeyValueStore>();
    return current;
}

void LocalStore::use(std::unique_ptr<KeyValueStore> store) {
    if (store) LocalStore::store() = std::move(store);
}

QCoro::Task<std::optional<QString>> LocalStore::read(QString key) { return store()->read(std::move(key)); }
QCoro::Task<> LocalStore::write(QString key, QString value) { return store()->write(std::move(key), std::move(value)); }
QCoro::Task<> LocalStore::remove(QString key) { return store()->remove(std::move(key)); }
