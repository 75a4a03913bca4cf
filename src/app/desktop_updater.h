#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// Why a download, a check or a kept installer was refused; the text is fit for the log.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Downloads the Windows installer of a newer release, checks it against the size and SHA-256
// the service published, keeps it for the next launch and starts it. Installers live in an
// owner-only folder under the app data (a shared temporary folder would let another user swap
// the file between the check and the start), named from the release's version alone.
class DesktopUpdater {
public:
    DesktopUpdater() = delete;

    static inline const QString installerPrefix = QStringLiteral("OrvaneCloud-Setup-");
    static inline const QString installerFolderName = QStringLiteral("updates");
    // Redirects followed by one download, each checked as the address itself is.
    static constexpr int maxRedirects = 5;
    // A download that moves no byte for this long is given up.
    static constexpr int stallTimeoutMs = 30000;

    // Whether the program runs from a store package (which never updates itself): its path
    // holds a folder named WindowsApps, in any letter case and with either separator.
    static bool packaged();
    static bool packaged(const QString& executablePath);

    // Whether an installer at `url` may be fetched: https, on the trusted download domain or a
    // sub-domain of it, a path ending in ".exe" in any case; never when packaged.
    static bool canInstall(const QString& url);

    // The version in the dotted numeric form ("1.12.80"), the only form a file name is built
    // from; and that file in the installer folder (empty for any other version text).
    static bool isPlainVersion(const QString& version);
    static QString installerFolder();
    static QString installerFile(const QString& version);

    // Fetches the installer of `version` into its file and checks it; the file when it matches.
    // Refused (UpdateError) without a published digest, for an address canInstall refuses (on
    // every redirect too) or a version not in the plain form; any failure leaves no file.
    static QCoro::Task<QString> download(QString url, QString sha256, std::optional<qint64> size, QString version);
    // Fails (UpdateError) when a given size or a non-blank digest (any case, blanks around)
    // does not match the file. Without either nothing is checked: callers that run what they
    // check insist on the digest themselves.
    static QCoro::Task<> verify(QString file, QString sha256, std::optional<qint64> size);
    // Starts the installer silently; the application then ends on the next turn of the event
    // loop. False (logged, the file left to the caller) when it could not be started.
    static bool run(const QString& file);
    // download() then run().
    static QCoro::Task<bool> install(QString url, QString sha256, std::optional<qint64> size, QString version);
    // Records the checked installer for the next launch ("pending_update"). Refused without a
    // digest or for a file that is not the version's own installer file.
    static QCoro::Task<> keepForLaunch(QString file, QString sha256, std::optional<qint64> size, QString version);

    // At start-up: the kept installer runs once when it is newer than the running version and
    // still matches its record; true when it started (the process is ending). Anything else
    // deletes it and start-up goes on.
    static QCoro::Task<bool> installPending();
};
