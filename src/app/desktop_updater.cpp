#include "app/desktop_updater.h"

#include "models/app_version.h"
#include "platform/host.h"
#include "platform/installer_start.h"
#include "platform/local_file.h"
#include "site.h"
#include "storage/local_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <limits>
#include <memory>

namespace {

const QString versionKey = QStringLiteral("version");
const QString pathKey = QStringLiteral("path");
const QString sha256Key = QStringLiteral("sha256");
const QString sizeKey = QStringLiteral("size");
constexpr qint64 hashChunk = 1 << 20;

// A text as a JSON string, quotes and escapes included.
QString jsonText(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString normalisedDigest(const QString& digest) { return digest.trimmed().toLower(); }

// The whole file's digest in lower-case hex; empty when it cannot be read.
QString fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(hashChunk);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) return {};
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

void removeIfThere(const QString& path) {
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
}

// One download's body as it arrives: written to a file that appears only once committed, and
// hashed on the way, so a short, long or altered body never reaches the installer's name.
class IncomingInstaller {
public:
    IncomingInstaller(const QString& path, std::optional<qint64> size) : file_(path), size_(size) {}

    bool open() { return file_.open(QIODevice::WriteOnly); }
    // False once the body outgrew the published size or could not be written.
    bool take(const QByteArray& bytes) {
        received_ += bytes.size();
        if (size_ && received_ > *size_) return false;
        hash_.addData(bytes);
        return file_.write(bytes) == bytes.size();
    }
    qint64 received() const { return received_; }
    QString digest() const { return QString::fromLatin1(hash_.result().toHex()); }
    bool commit() { return file_.commit(); }
    void discard() { file_.cancelWriting(); }

private:
    QSaveFile file_;
    std::optional<qint64> size_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 received_ = 0;
};

QString sizeMismatch() { return QStringLiteral("the installer is not the size the server published"); }
QString digestMismatch() { return QStringLiteral("the installer does not match the checksum the server published"); }

[[noreturn]] void refuse(const QString& why) { throw UpdateError(why.toStdString()); }

struct KeptInstaller {
    QString version;
    QString sha256;
    std::optional<qint64> size;
};

KeptInstaller keptFrom(const QJsonObject& record) {
    KeptInstaller kept;
    kept.version = record.value(versionKey).toString();
    kept.sha256 = record.value(sha256Key).toString();
    const QJsonValue size = record.value(sizeKey);
    // A fractional size is truncated; one beyond any file size is kept as the largest.
    if (size.isDouble() && size.toDouble() >= 0)
        kept.size = size.toDouble() >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(size.toDouble());
    return kept;
}

}  // namespace

bool DesktopUpdater::packaged() { return packaged(QCoreApplication::applicationFilePath()); }

bool DesktopUpdater::packaged(const QString& executablePath) {
    QString path = executablePath.toLower();
    path.replace(u'/', u'\\');
    return path.contains(QStringLiteral("\\windowsapps\\"));
}

bool DesktopUpdater::canInstall(const QString& url) {
    if (packaged()) return false;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != u"https") return false;
    const QString host = parsed.host().toLower();
    const QString domain = Site::downloadDomain();
    if (domain.isEmpty() || (host != domain && !host.endsWith(u'.' + domain))) return false;
    return parsed.path().toLower().endsWith(QStringLiteral(".exe"));
}

bool DesktopUpdater::isPlainVersion(const QString& version) {
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return plain.match(version).hasMatch();
}

QString DesktopUpdater::installerFolder() {
    const QString appData = Host::appData();
    return appData.isEmpty() ? QString() : appData + u'/' + installerFolderName;
}

QString DesktopUpdater::installerFile(const QString& version) {
    const QString folder = installerFolder();
    if (folder.isEmpty() || !isPlainVersion(version)) return {};
    return folder + u'/' + installerPrefix + version + QStringLiteral(".exe");
}

QCoro::Task<QString> DesktopUpdater::download(QString url, QString sha256, std::optional<qint64> size,
                                              QString version) {
    if (normalisedDigest(sha256).isEmpty()) refuse(QStringLiteral("no checksum is published for the installer"));
    if (!canInstall(url)) refuse(QStringLiteral("the installer address is not one this installation downloads from"));
    const QString target = installerFile(version);
    if (target.isEmpty()) {
        qWarning().noquote() << QStringLiteral("update: refused the release version \"%1\"").arg(version.left(40));
        refuse(QStringLiteral("the release version is not a plain version number"));
    }
    // The folder is owner-only inside the owner-only app-data folder; one left open by an
    // earlier build is closed again before anything is written into it.
    constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!Host::ensureAppData() || !Host::ensureFolder(installerFolder()) ||
        !QFile::setPermissions(installerFolder(), ownerOnly)) {
        refuse(QStringLiteral("the installer folder cannot be made"));
    }

    auto incoming = std::make_unique<IncomingInstaller>(target, size);
    if (!incoming->open()) refuse(QStringLiteral("the installer file cannot be written"));

    QString failure;
    {
        // Aborting a reply finishes it inside the abort, which resumes this coroutine there: the
        // client and its replies must outlive that call, so they go on the next turn of the loop.
        // The handlers below refer to this frame: they are cut off with the reply, even when the
        // frame itself goes away mid-download.
        struct Client {
            QNetworkAccessManager* manager = new QNetworkAccessManager;
            QPointer<QNetworkReply> reply;
            ~Client() {
                if (reply) QObject::disconnect(reply, nullptr, nullptr, nullptr);
                manager->deleteLater();
            }
        } client;
        // Redirects are followed here, hop by hop, each under the same rule as the address:
        // Qt's own policies follow any https host.
        QUrl current(url.trimmed());
        for (int hop = 0;; ++hop) {
            QNetworkRequest request(current);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            request.setTransferTimeout(stallTimeoutMs);
            if (client.reply) {
                QObject::disconnect(client.reply, nullptr, nullptr, nullptr);
                client.reply->deleteLater();
            }
            QNetworkReply* reply = client.manager->get(request);
            client.reply = reply;
            const auto takeBody = [&, reply] {
                if (!failure.isEmpty()) return;
                // A redirect's or an error page's body is not the installer.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                    reply->readAll();
                    return;
                }
                if (!incoming->take(reply->readAll())) {
                    failure = size && incoming->received() > *size ? sizeMismatch()
                                                                   : QStringLiteral("the installer file cannot be written");
                    reply->abort();
                }
            };
            QObject::connect(reply, &QNetworkReply::readyRead, reply, takeBody);
            if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
            takeBody();
            if (!failure.isEmpty()) break;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (status >= 300 && status < 400 && next.isValid() && !next.isEmpty()) {
                current = current.resolved(next);
                if (hop >= maxRedirects) {
                    failure = QStringLiteral("the download was redirected too often");
                } else if (!canInstall(current.toString())) {
                    failure = QStringLiteral("the download was redirected to an address this installation does not trust");
                } else {
                    continue;
                }
            } else if (status != 200 && status != 0) {
                failure = QStringLiteral("the download answered %1").arg(status);
            } else if (reply->error() != QNetworkReply::NoError) {
                failure = QStringLiteral("the download failed (%1)").arg(reply->errorString());
            }
            break;
        }
    }
    if (failure.isEmpty() && size && incoming->received() != *size) failure = sizeMismatch();
    if (failure.isEmpty() && incoming->digest() != normalisedDigest(sha256)) failure = digestMismatch();
    if (failure.isEmpty() && !incoming->commit()) failure = QStringLiteral("the installer file cannot be written");
    if (!failure.isEmpty()) {
        incoming->discard();
        // An earlier file of the name belongs to a download that is now stale too.
        removeIfThere(target);
        refuse(failure);
    }
    co_return target;
}

QCoro::Task<> DesktopUpdater::verify(QString file, QString sha256, std::optional<qint64> size) {
    if (size && QFileInfo(file).size() != *size) refuse(sizeMismatch());
    const QString wanted = normalisedDigest(sha256);
    if (wanted.isEmpty()) co_return;
    // Installers run to tens of megabytes: hashed off the UI thread.
    const QString actual = co_await QtConcurrent::run(fileDigest, file);
    if (actual != wanted) refuse(digestMismatch());
}

bool DesktopUpdater::run(const QString& file) {
    std::string error;
    if (!platform::startInstaller(QDir::toNativeSeparators(file).toStdString(), error)) {
        qWarning().noquote() << QStringLiteral("update: could not start the installer (%1)")
                                    .arg(QString::fromStdString(error));
        return false;
    }
    // The installer replaces this program: nothing of it may keep running.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return true;
}

QCoro::Task<bool> DesktopUpdater::install(QString url, QString sha256, std::optional<qint64> size, QString version) {
    const QString file = co_await download(url, sha256, size, version);
    if (run(file)) co_return true;
    removeIfThere(file);
    co_return false;
}

QCoro::Task<> DesktopUpdater::keepForLaunch(QString file, QString sha256, std::optional<qint64> size,
                                            QString version) {
    if (normalisedDigest(sha256).isEmpty()) refuse(QStringLiteral("no checksum is published for the installer"));
    const QString own = installerFile(version);
    if (own.isEmpty() || QFileInfo(file).absoluteFilePath() != QFileInfo(own).absoluteFilePath())
        refuse(QStringLiteral("only a downloaded installer is kept for the next launch"));
    // Written by hand: QJsonObject sorts its keys, and the record keeps its documented order.
    QString record = QStringLiteral("{\"%1\":%2,\"%3\":%4,\"%5\":%6")
                         .arg(versionKey, jsonText(version), pathKey, jsonText(QDir::toNativeSeparators(own)), sha256Key,
                              jsonText(sha256));
    if (size) record += QStringLiteral(",\"%1\":%2").arg(sizeKey).arg(*size);
    record += u'}';
    co_await LocalStore::write(LocalStore::pendingUpdate, record);
}

// The record's "path" is never used: a record edited on disk must not pick what runs or what
// is deleted. The file is always the one built from the version in our own folder.
QCoro::Task<bool> DesktopUpdater::installPending() {
    if (packaged()) co_return false;
    const std::optional<QString> stored = co_await LocalStore::read(LocalStore::pendingUpdate);
    if (!stored) co_return false;
    // A record that is not an object counts as one with nothing in it, and is kept aside.
    const QJsonDocument record = QJsonDocument::fromJson(stored->toUtf8());
    if (!record.isObject()) co_await LocalStore::setAside(LocalStore::pendingUpdate, QStringLiteral("not a JSON object"));
    // Tried at most once, whatever happens next.
    co_await LocalStore::remove(LocalStore::pendingUpdate);
    const KeptInstaller kept = keptFrom(record.object());
    const QString file = installerFile(kept.version);
    if (file.isEmpty()) {
        if (!kept.version.isEmpty())
            qWarning().noquote() << QStringLiteral("update: refused the kept installer's version \"%1\"")
                                        .arg(kept.version.left(40));
        co_return false;
    }
    // A pipe there would hold the start for good on its first read; nothing but a file is run.
    if (const QString fault = LocalFile::notAFile(file); !fault.isEmpty()) {
        qWarning().noquote() << QStringLiteral("update: the kept installer was left out (%1)").arg(fault);
        co_return false;
    }
    if (!QFileInfo::exists(file)) co_return false;
    if (!AppVersion::isBelow(kept.version)) {
        removeIfThere(file);
        co_return false;
    }
    try {
        if (normalisedDigest(kept.sha256).isEmpty()) refuse(QStringLiteral("no checksum was kept for the installer"));
        co_await verify(file, kept.sha256, kept.size);
    } catch (const UpdateError& error) {
        qWarning().noquote() << QStringLiteral("update: the kept installer was discarded (%1)")
                                    .arg(QString::fromUtf8(error.what()));
        removeIfThere(file);
        co_return false;
    }
    if (run(file)) co_return true;
    removeIfThere(file);
    co_return false;
}
