#include "storage/local_store.h"

#include "storage/key_value_store.h"

KeyValueStore& LocalStore::store() {
    static const std::unique_ptr<KeyValueStore> made = KeyValueStore::forHost();
    return *made;
}

QCoro::Task<std::optional<QString>> LocalStore::read(QString key) { return store().read(std::move(key)); }
QCoro::Task<> LocalStore::write(QString key, QString value) { return store().write(std::move(key), std::move(value)); }
QCoro::Task<> LocalStore::remove(QString key) { return store().remove(std::move(key)); }
