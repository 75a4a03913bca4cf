#include "widgets/save_bytes.h"

#include "util/shared_completion.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

SaveDialog& installedDialog() {
    static SaveDialog dialog;
    return dialog;
}

// Names come from the service or the phone: a separator in one must not pick the folder.
QString plainName(QString name) {
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    return name.trimmed();
}

QCoro::Task<std::optional<QString>> systemDialog(QWidget* parent, QString title, QString suggestedName) {
    using Choice = std::optional<QString>;
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    dialog->setDirectory(downloads.isEmpty() ? QDir::homePath() : downloads);
    dialog->selectFile(suggestedName);
    auto choice = std::make_shared<SharedCompletion<Choice>>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, choice](int result) {
        const QStringList files = dialog->selectedFiles();
        choice->complete(result == QDialog::Accepted && !files.isEmpty() ? Choice(files.first()) : Choice());
        dialog->deleteLater();
    });
    // Closed with its window: nothing was chosen.
    QObject::connect(dialog, &QObject::destroyed, [choice] { choice->complete(Choice()); });
    dialog->open();
    QFuture<Choice> chosen = choice->future();
    co_return co_await chosen;
}

// Runs on a worker: downloaded files can be large. The bytes land under a temporary name
// and replace the target in one rename, so a failed write never leaves half a file.
QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace

QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString dialogTitle, QString suggestedName) {
    std::optional<QString> path;
    try {
        const SaveDialog ask = installedDialog() ? installedDialog() : SaveDialog(systemDialog);
        path = co_await ask(context, dialogTitle, plainName(suggestedName));
    } catch (...) {
        path.reset();
    }
    if (!path || path->isEmpty()) co_return false;
    QFuture<QString> writing = QtConcurrent::run(writeWhole, *path, bytes);
    const QString error = co_await writing;
    if (!error.isEmpty()) {
        // The name only: the folder can carry the user's name.
        qWarning().noquote() << QStringLiteral("save file: could not write %1 (%2)").arg(QFileInfo(*path).fileName(), error);
        co_return false;
    }
    co_return true;
}

void setSaveDialog(SaveDialog dialog) { installedDialog() = std::move(dialog); }
