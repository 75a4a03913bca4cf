#include "storage/file_key_value_store.h"

#include "platform/host.h"
#include "platform/local_file.h"
#include "util/clock.h"
#include "util/shared_completion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <mutex>
#include <utility>

namespace {

// A JSON string literal: Qt writes only documents, so the value goes out as a one-item array
// whose brackets are then dropped.
QByteArray encodeString(const QString& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    return value;
}

// A stored value, or why the file's content is none.
struct Decoded {
    std::optional<QString> value;
    QString fault;   // empty when the content is a value (an empty text included)
};

Decoded decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {std::nullopt, QStringLiteral("the file is empty")};
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = strict(bytes);
    if (strict.hasError()) return {std::nullopt, QStringLiteral("not UTF-8 text")};
    // Wrapped back into an array; a content that is more than one JSON value cannot come
    // out as an array of exactly one item.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return {std::nullopt, QStringLiteral("not JSON")};
    const QJsonArray array = document.array();
    if (array.size() != 1 || !array.first().isString()) return {std::nullopt, QStringLiteral("not a JSON text")};
    return {nonEmpty(array.first().toString()), {}};
}

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Keeps what `path` held beside it, and says so once for each damage.
LocalFile::Kept keepAside(const QString& path, const std::optional<QByteArray>& bytes, const QString& why) {
    const LocalFile::Kept kept = LocalFile::keepDamaged(path, bytes);
    const QString copy = nameOf(LocalFile::damagedCopy(path));
    if (kept == LocalFile::Kept::copied || kept == LocalFile::Kept::moved) {
        qWarning().noquote() << QStringLiteral("local store: %1 could not be read (%2); left out and kept as %3")
                                    .arg(nameOf(path), why, copy);
    } else if (kept == LocalFile::Kept::failed) {
        qWarning().noquote() << QStringLiteral("local store: %1 could not be read (%2), nor kept as %3")
                                    .arg(nameOf(path), why, copy);
    }
    return kept;
}

// QSaveFile writes "<file>.XXXXXX" where the system has no unnamed temporary files; "<file>.tmp"
// is the older scheme's name. A write killed with its process leaves either behind for good,
// so each write of a key sweeps its key's leftovers that are clearly not in progress.
void removeStaleTemporaries(const QDir& folder, const QString& fileName, const QDateTime& before) {
    const QRegularExpression leftover(QStringLiteral("^%1\\.([A-Za-z0-9]{6}|tmp)$").arg(QRegularExpression::escape(fileName)));
    const auto entries = folder.entryInfoList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (leftover.match(entry.fileName()).hasMatch() && entry.lastModified() < before) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

// What one key's queue applies next: its newest value, or none to remove the file.
struct Change {
    QString folder;
    QString fileName;
    std::optional<QString> value;
    QDateTime staleBefore;   // read off the clock where the change was issued
};

// Runs on the worker; failures leave the file as it was. What cannot be read as a value is
// kept aside before it is replaced or removed, and stays when it cannot be kept.
void apply(const Change& change) {
    const QString path = change.folder + u'/' + change.fileName;
    const LocalFile::Contents found = LocalFile::read(path);
    if (found.exists) {
        const QString fault = found.bytes ? decode(*found.bytes).fault : found.fault;
        if (!fault.isEmpty() && keepAside(path, found.bytes, fault) == LocalFile::Kept::failed) return;
    }
    if (!change.value) {
        if (QFile::remove(path) || !QFileInfo::exists(path)) LocalFile::forgetReport(path);
        return;
    }
    // Made for the folder the write was issued for, which a test may have moved since.
    if (!Host::ensureFolder(change.folder)) return;
    removeStaleTemporaries(QDir(change.folder), change.fileName, change.staleBefore);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    // Some values are secrets kept in clear where the system cannot seal them for the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = encodeString(*change.value);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    // Flushed to disk, then renamed over the key's file.
    if (file.commit()) LocalFile::forgetReport(path);
}

// The writes of the process, one serial queue per file. A change waits in its file's queue
// while the change before it is applied; a newer change replaces a waiting one, so the last
// change issued is the one kept and no two changes of one file are ever applied at once.
// Writes of other processes go through their own uniquely named temporary files, and the
// rename makes the last finished write win whole.
//
// Changes are issued, and their completions delivered, on the thread that made the first
// store (the UI thread); only the applying runs on the worker.
class Writer {
public:
    static Writer& shared() {
        static Writer writer;
        return writer;
    }

    // Every change issued before the process ends reaches the disk.
    ~Writer() { pool_.waitForDone(); }

    // Every change issued is on disk, and its waiters have heard so.
    void finish() {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(&home_);
    }

    // Queues `change`; its number in its file's order.
    quint64 issue(const QString& path, Change change) {
        const std::lock_guard lock(mutex_);
        Queue& queue = queues_[path];
        queue.newest = std::move(change);
        const quint64 number = ++queue.issued;
        if (!queue.running) {
            queue.running = true;
            pool_.start([this, path] { drain(path); });
        }
        return number;
    }

    // While a change of `path` is queued or being applied, the value it leaves (none for a
    // removal); nothing when the file itself is current.
    std::optional<std::optional<QString>> pending(const QString& path) {
        const std::lock_guard lock(mutex_);
        const auto it = queues_.constFind(path);
        if (it == queues_.cend() || !it->running) return std::nullopt;
        return it->newest.value;
    }

    // Ends once change `number` of `path`, or one issued after it, is on disk. Never at once:
    // the news comes back through the event loop.
    QCoro::Task<> done(QString path, quint64 number) {
        if (written_.value(path) >= number) co_return;
        auto completion = std::make_shared<SharedCompletion<void>>();
        waiters_[path].append({number, completion});
        QFuture<void> finished = completion->future();
        co_await finished;
    }

private:
    struct Queue {
        Change newest;
        quint64 issued = 0;
        bool running = false;   // a worker owns this file's queue
    };

    Writer() { pool_.setMaxThreadCount(2); }

    // The worker: applies the newest change until none is left behind it.
    void drain(const QString& path) {
        while (true) {
            Change change;
            quint64 number = 0;
            {
                const std::lock_guard lock(mutex_);
                Queue& queue = queues_[path];
                change = queue.newest;
                number = queue.issued;
            }
            apply(change);
            bool drained = false;
            {
                const std::lock_guard lock(mutex_);
                Queue& queue = queues_[path];
                drained = queue.issued == number;
                // Before the news goes out: whoever hears that the change is on disk finds
                // nothing pending, and reads the file.
                if (drained) queue.running = false;
            }
            QMetaObject::invokeMethod(&home_, [this, path, number] { applied(path, number); }, Qt::QueuedConnection);
            if (drained) return;
        }
    }

    // On the issuing thread.
    void applied(const QString& path, quint64 number) {
        quint64& written = written_[path];
        written = std::max(written, number);
        QList<Waiter>& waiting = waiters_[path];
        QList<Waiter> ready;
        waiting.removeIf([&](const Waiter& waiter) {
            if (waiter.first > written) return false;
            ready.append(waiter);
            return true;
        });
        for (const Waiter& waiter : std::as_const(ready)) waiter.second->complete();
    }

    using Waiter = std::pair<quint64, std::shared_ptr<SharedCompletion<void>>>;

    std::mutex mutex_;
    QHash<QString, Queue> queues_;   // under mutex_
    QObject home_;                   // lives on the issuing thread
    QHash<QString, quint64> written_;
    QHash<QString, QList<Waiter>> waiters_;
    QThreadPool pool_;   // last: it is emptied before the rest goes
};

QDateTime staleCutoff() {
    return Clock::current().now().addSecs(-std::chrono::seconds(FileKeyValueStore::staleTemporary).count());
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
    const QString path = Host::appDataFile(fileName(key));
    if (path.isEmpty()) co_return std::nullopt;
    // A change still on its way to the disk is what the key holds now.
    if (const auto pending = Writer::shared().pending(path)) co_return nonEmpty(*pending);
    const LocalFile::Contents found = LocalFile::read(path);
    if (!found.bytes) {
        // Moved aside only when a new value replaces it: a file that another process holds
        // open may refuse a reader for a moment.
        if (found.exists && LocalFile::firstReport(path))
            qWarning().noquote() << QStringLiteral("local store: %1 could not be read (%2); left out").arg(nameOf(path), found.fault);
        co_return std::nullopt;
    }
    const Decoded decoded = decode(*found.bytes);
    if (!decoded.fault.isEmpty()) keepAside(path, found.bytes, decoded.fault);
    co_return decoded.value;
}

QCoro::Task<> FileKeyValueStore::setAside(QString key, QString why) {
    const QString path = Host::appDataFile(fileName(key));
    // A value still on its way to the disk is this process's own, not the file's.
    if (path.isEmpty() || Writer::shared().pending(path)) co_return;
    const LocalFile::Contents found = LocalFile::read(path);
    if (found.bytes) keepAside(path, found.bytes, why);
}

void FileKeyValueStore::finishWrites() { Writer::shared().finish(); }

QCoro::Task<> FileKeyValueStore::write(QString key, QString value) {
    co_await change(std::move(key), std::move(value));
}

QCoro::Task<> FileKeyValueStore::remove(QString key) { co_await change(std::move(key), std::nullopt); }

QCoro::Task<> FileKeyValueStore::change(QString key, std::optional<QString> value) {
    const QString folder = Host::appData();
    if (folder.isEmpty()) co_return;
    const QString name = fileName(key);
    const QString path = folder + u'/' + name;
    Writer& writer = Writer::shared();
    const quint64 number =
        writer.issue(path, Change{.folder = folder, .fileName = name, .value = std::move(value), .staleBefore = staleCutoff()});
    co_await writer.done(path, number);
}
