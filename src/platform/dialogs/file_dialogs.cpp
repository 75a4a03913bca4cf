#include "platform/file_dialogs.h"

#include "util/shared_completion.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

FileDialogs::Script& scripted() {
    static FileDialogs::Script script;
    return script;
}

QString startFolder(QStandardPaths::StandardLocation where) {
    const QString found = QStandardPaths::writableLocation(where);
    return found.isEmpty() ? QDir::homePath() : found;
}

// Opens the dialog with open() and answers its selection once it finishes: nothing when it was
// cancelled or went away with its window.
QCoro::Task<QStringList> run(QFileDialog* dialog) {
    auto choice = std::make_shared<SharedCompletion<QStringList>>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, choice](int result) {
        choice->complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [choice] { choice->complete(QStringList()); });
    dialog->open();
    QFuture<QStringList> chosen = choice->future();
    co_return co_await chosen;
}

QFileDialog* made(QWidget* context, const QString& title) {
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

}  // namespace

QCoro::Task<QStringList> FileDialogs::openFiles(QWidget* context, QString title, QString filter, bool many) {
    if (const auto& answer = scripted().openFiles) co_return co_await answer(title, filter, many);
    QFileDialog* dialog = made(context, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!filter.isEmpty()) dialog->setNameFilter(filter);
    dialog->setDirectory(startFolder(QStandardPaths::DocumentsLocation));
    QStringList files = co_await run(dialog);
    if (!many && files.size() > 1) files = files.mid(0, 1);
    co_return files;
}

QCoro::Task<std::optional<QString>> FileDialogs::pickFolder(QWidget* context, QString title) {
    if (const auto& answer = scripted().pickFolder) co_return co_await answer(title);
    QFileDialog* dialog = made(context, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(startFolder(QStandardPaths::DownloadLocation));
    const QStringList chosen = co_await run(dialog);
    if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> FileDialogs::saveAs(QWidget* context, QString title, QString suggestedName) {
    if (const auto& answer = scripted().saveAs) co_return co_await answer(title, suggestedName);
    QFileDialog* dialog = made(context, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(startFolder(QStandardPaths::DownloadLocation));
    dialog->selectFile(suggestedName);
    const QStringList chosen = co_await run(dialog);
    if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

void FileDialogs::script(Script script) { scripted() = std::move(script); }
