#include "platform/host.h"

#include "platform/app_data_base.h"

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

bool ensureAppData() {
    const QString folder = appData();
    if (folder.isEmpty()) return false;
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) return false;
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
