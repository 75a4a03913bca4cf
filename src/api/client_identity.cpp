/*
 * Gathers what identifies this installation and puts names to user agent texts. load() fills one
 * process-wide record from the platform and the local store, and the getters and userAgent() read
 * from it, so it has to finish before their values are complete. describe() needs none of that: it
 * turns any user agent text into a short label from the browser and system it finds.
 */
#include "api/client_identity.h"

#include "platform/platform_info.h"
#include "site.h"
#include "storage/local_store.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

struct Identity {
    QString deviceId;
    QString hostName;
    QString osRelease;
    QString machineGuid;
};

// Its fields are empty until load() fills them, and again after resetForTests().
Identity identity;

}  // namespace

QCoro::Task<> ClientIdentity::load() {
    const PlatformInfo& platform = PlatformInfo::current();
    identity.hostName = platform.hostName().trimmed();
    identity.osRelease = desktopRelease(platform.osVersion());
    identity.machineGuid = platform.machineGuid().trimmed();
    // Last, because loadDeviceId() reads the machineGuid set above. The other fields are already
    // readable while this waits.
    identity.deviceId = co_await loadDeviceId();
}

QString ClientIdentity::deviceId() { return identity.deviceId; }
QString ClientIdentity::hostName() { return identity.hostName; }
QString ClientIdentity::osRelease() { return identity.osRelease; }
QString ClientIdentity::machineGuid() { return identity.machineGuid; }
QString ClientIdentity::appVersion() { return Site::appVersion(); }

// Release 10.0.22631 and host DESK give "Windows 10.0.22631; DESK" in the brackets; an empty part
// is left out together with its separator.
QString ClientIdentity::userAgent() {
    QStringList parts{identity.osRelease.isEmpty() ? QStringLiteral("Windows")
                                                   : QStringLiteral("Windows ") + identity.osRelease};
    if (!identity.hostName.isEmpty()) parts.append(identity.hostName);
    return QStringLiteral("Orvane Cloud/%1 (%2)").arg(appVersion(), parts.join(QStringLiteral("; ")));
}

std::optional<QString> ClientIdentity::validDeviceId(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:-]{8,128}$"));
    // Trimmed before matching, since $ would also accept a line break at the end.
    QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed;
}

// Builds a random version 4 UUID from 16 bytes of the system generator. Its 36 characters satisfy
// validDeviceId(), so the id is accepted when read back from the store.
QString ClientIdentity::newDeviceId() {
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    // The high half of byte 6 holds the version, so 0xAB becomes 0x4B. The top two bits of byte 8
    // hold the variant, so 0xFF becomes 0xBF.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12)}.join(u'-');
}

QString ClientIdentity::describe(const QString& userAgent) {
    const QString text = userAgent.trimmed();
    if (text.isEmpty()) return {};
    const QString lower = text.toLower();
    QString system;
    // Android comes before Linux and the iPhone before macOS, because their user agents name those
    // systems as well.
    if (lower.contains(u"android")) {
        system = QStringLiteral("Android");
    } else if (lower.contains(u"iphone") || lower.contains(u"ipad")) {
        system = QStringLiteral("iOS");
    } else if (lower.contains(u"windows")) {
        system = QStringLiteral("Windows");
    } else if (lower.contains(u"mac os") || lower.contains(u"macintosh")) {
        system = QStringLiteral("macOS");
    } else if (lower.contains(u"linux")) {
        system = QStringLiteral("Linux");
    }
    const bool ours = text.startsWith(u"Orvane Cloud/") || text.startsWith(u"RozorOdive/") ||
                      text.startsWith(u"OrvaneCloud/");
    // Gets the text in its original case, as the browser marks are matched case-sensitively.
    const QString client = ours ? QStringLiteral("Orvane Cloud") : browserName(text);
    if (!client.isEmpty() && !system.isEmpty()) return client + QStringLiteral(" on ") + system;
    if (!client.isEmpty()) return client;
    if (!system.isEmpty()) return system;
    // With neither client nor system recognised, the trimmed text itself is the label.
    return text;
}

QString ClientIdentity::browserName(const QString& userAgent) {
    // Order matters: Edge and Opera also name Chrome, and Chrome also names Safari.
    static const std::array<std::pair<const char16_t*, const char16_t*>, 8> marks{{
        {u"Edg/", u"Edge"},
        {u"OPR/", u"Opera"},
        {u"SamsungBrowser/", u"Samsung Internet"},
        {u"Firefox/", u"Firefox"},
        {u"FxiOS/", u"Firefox"},
        {u"Chrome/", u"Chrome"},
        {u"CriOS/", u"Chrome"},
        {u"Safari/", u"Safari"},
    }};
    for (const auto& [mark, name] : marks) {
        if (userAgent.contains(QStringView(mark))) return QString::fromUtf16(name);
    }
    return {};
}

void ClientIdentity::resetForTests() { identity = {}; }

// Takes the first run of dotted digits: "Version 10.0.19045 x64" gives "10.0.19045". Text without
// digits gives an empty string, which userAgent() leaves out.
QString ClientIdentity::desktopRelease(const QString& versionText) {
    static const QRegularExpression release(QStringLiteral("[0-9]+(?:\\.[0-9]+)*"));
    return release.match(versionText).captured();
}

QCoro::Task<QString> ClientIdentity::loadDeviceId() {
    try {
        // A usable machine GUID wins, and the store is then neither read nor written.
        if (auto id = validDeviceId(identity.machineGuid)) co_return *id;
        if (auto stored = co_await LocalStore::read(LocalStore::deviceId)) {
            if (auto id = validDeviceId(*stored)) co_return *id;
            // The unusable text is set aside before a new id is written under the same key.
            co_await LocalStore::setAside(LocalStore::deviceId, QStringLiteral("not a device id"));
        }
        const QString fresh = newDeviceId();
        // The new id is given out only after the write. If that throws, the result is an empty id,
        // not one that would differ at the next start.
        co_await LocalStore::write(LocalStore::deviceId, fresh);
        co_return fresh;
    } catch (...) {
        co_return QString();
    }
}
