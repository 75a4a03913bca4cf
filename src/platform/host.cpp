#include "platform/host.h"

#include "platform/app_data_base.h"
#include "platform/local_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString& testFolder() {
    static QString folder;
    return folder;
}

}  // namespace

namespace Host {

QString appData() {
    if (!testFolder().isEmpty()) return testFolder();
    const auto base = QString::fromStdString(platform::appDataBase());
    if (base.isEmpty()) return {};
    return base + QStringLiteral("/RozorOdive");
}

bool ensureAppData() { return ensureFolder(appData()); }

bool ensureFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    // Nothing could ever be kept under a file: it goes aside, as any unreadable entry does.
    if ((info.exists() || info.isSymLink()) && LocalFile::keepDamaged(folder, std::nullopt) == LocalFile::Kept::failed)
        return false;
    if (!QDir().mkpath(info.absolutePath())) return false;
    // Created with its permissions in one step, so it is never readable by others.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return QDir().mkdir(folder, ownerOnly) || QFileInfo(folder).isDir();
}

QString appDataFile(const QString& name) {
    const QString folder = appData();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

void setAppDataForTests(const QString& folder) { testFolder() = folder; }

}  // namespace Host
