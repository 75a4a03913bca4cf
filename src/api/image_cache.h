#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// Images the service sent with an entity tag, by key ("avatar", "device:" + phone id, …), so
// that the next fetch can ask "if-none-match". Unbounded; lives as long as its client.
class ImageCache {
public:
    struct Entry {
        QByteArray etag;
        QByteArray bytes;
    };

    std::optional<Entry> find(const QString& key) const {
        const auto it = entries_.constFind(key);
        if (it == entries_.constEnd()) return std::nullopt;
        return *it;
    }
    void store(const QString& key, QByteArray etag, QByteArray bytes) { entries_.insert(key, {std::move(etag), std::move(bytes)}); }
    void remove(const QString& key) { entries_.remove(key); }

private:
    QHash<QString, Entry> entries_;
};
