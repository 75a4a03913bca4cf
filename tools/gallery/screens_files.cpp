// A phone's file manager: a folder listed wide and narrow, with entries chosen, with a cut
// waiting to be pasted, and its notices (a filter matching nothing, a phone that is not running).
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "api/upload_source.h"
#include "files/file_list.h"
#include "files/files_screen.h"
#include "files/install_apk_sheet.h"
#include "files/transfers_panel.h"
#include "util/detach.h"
#include "models/file_clipboard.h"
#include "platform/file_dialogs.h"
#include "state/app_state.h"
#include "state/files_area.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

const QString work = QStringLiteral("ph-1001");   // online
const QString shop = QStringLiteral("ph-1002");   // offline

bool listed(const QWidget* screen) {
    const auto* files = qobject_cast<const FilesScreen*>(screen);
    return files && !files->loading();
}

GalleryScreen filesScreen(const QString& name, const QString& phone, const QString& folder,
                          std::function<void(FilesScreen*, GalleryContext&)> then = {},
                          std::function<bool(const FilesScreen*)> ready = {}, std::optional<QSize> size = std::nullopt,
                          std::optional<FileClipboard> clipboard = std::nullopt) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [phone, folder, clipboard](GalleryContext& context) -> QWidget* {
                // Each screen starts without the transfers and installs an earlier one left.
                context.state.files().dropTransferQueue();
                context.state.files().dropInstallQueue();
                context.state.files().setFileClipboard(clipboard);
                return new FilesScreen(phone, folder);
            },
            .shown =
                [then](QWidget* screen, GalleryContext& context) {
                    if (!then) return;
                    // Once the folder is listed: what the screen does next needs its entries.
                    QPointer<FilesScreen> files = qobject_cast<FilesScreen*>(screen);
                    auto* poll = new QTimer(screen);
                    QObject::connect(poll, &QTimer::timeout, screen, [files, poll, then, &context] {
                        if (!files || files->loading()) return;
                        poll->stop();
                        then(files, context);
                    });
                    poll->start(20);
                },
            .ready = [ready](const QWidget* screen) {
                const auto* files = qobject_cast<const FilesScreen*>(screen);
                return listed(screen) && (!ready || ready(files));
            },
            .size = size};
}

// Clicks two rows as a user does, the second with Ctrl.
void chooseTwo(FilesScreen* files, GalleryContext&) {
    const QList<FileRow*> rows = files->list()->rows();
    if (rows.size() < 5) return;
    for (const auto& [row, modifiers] : {std::pair{rows[3], Qt::KeyboardModifiers()}, std::pair{rows[4], Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(row->width() / 2.0, row->height() / 2.0),
                          row->mapToGlobal(QPointF(row->width() / 2.0, row->height() / 2.0)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(row, &press);
    }
}

// ---- Transfers and APK installs

QByteArray filler(qint64 size) { return QByteArray(size, 'x'); }

// Which rows the strip holds: a finished upload, one refused, one still waiting on the phone.
struct StripRows {
    bool done = true;
    bool failed = true;
    bool running = true;
    bool expanded = true;
};

void fillStrip(FilesScreen* files, GalleryContext& context, StripRows rows) {
    FilesArea& area = context.state.files();
    gallery::control(QStringLiteral("files"), {{"device_id", work}, {"hold", false}});
    if (rows.done) {
        const TransferRow done = area.uploadToDevice(work, UploadSource::bytes(QStringLiteral("holiday-video.mp4"), filler(2'400'000)),
                                                     QStringLiteral("/sdcard/Download"));
        GalleryRenderer::loopUntil([&] { return done->state != TransferState::inProgress; }, std::chrono::seconds(10));
    }
    if (rows.failed) {
        // Outside the phone's storage: the service refuses it with its reason.
        const TransferRow failed = area.uploadToDevice(work, UploadSource::bytes(QStringLiteral("notes-2024.txt"), filler(12'000)),
                                                       QStringLiteral("/system"));
        GalleryRenderer::loopUntil([&] { return failed->state != TransferState::inProgress; }, std::chrono::seconds(10));
    }
    if (rows.running) {
        // Held by the phone until the stand-in's clock moves, which it never does here: shown
        // once every byte went, waiting on the phone.
        gallery::control(QStringLiteral("files"), {{"device_id", work}, {"hold", true}});
        const TransferRow running = area.uploadToDevice(
            work, UploadSource::bytes(QStringLiteral("presentation-final.pdf"), filler(800'000)), QStringLiteral("/sdcard/Download"));
        GalleryRenderer::loopUntil([&] { return running->progress >= 1; }, std::chrono::seconds(10));
    }
    if (rows.expanded && files->transfers()) files->transfers()->setExpanded(true);
}

GalleryScreen stripScreen(const QString& name, StripRows rows, std::function<bool(const TransfersPanel*)> ready) {
    return filesScreen(
        name, work, QStringLiteral("/sdcard/Download"), [rows](FilesScreen* files, GalleryContext& context) { fillStrip(files, context, rows); },
        [ready](const FilesScreen* files) { return files->transfers() && files->transfers()->isVisible() && ready(files->transfers()); });
}

InstallApkSheet* apkSheetOver(const QWidget* screen) {
    for (InstallApkSheet* sheet : screen->window()->findChildren<InstallApkSheet*>())
        if (sheet->isVisible()) return sheet;
    return nullptr;
}

// A local APK for the sheet to send, kept for the gallery's run.
QString localApk() {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("orvane-notes-2.4.1.apk"));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(filler(18'400'000));
    }
    return path;
}

enum class ApkShown { dropZone, uploading, failed };

GalleryScreen apkSheetScreen(const QString& name, ApkShown shown) {
    return filesScreen(
        name, work, QStringLiteral("/sdcard"),
        [shown](FilesScreen* files, GalleryContext& context) {
            gallery::control(QStringLiteral("files"), {{"device_id", work}, {"apk", QJsonObject{}}});
            FilesArea& area = context.state.files();
            // Two earlier installs for the history.
            const ApkRow earlier = area.installApkFromSource(work, UploadSource::bytes(QStringLiteral("camera-tools.apk"), filler(5'200'000)));
            GalleryRenderer::loopUntil([&] { return earlier->state == ApkState::installed; }, std::chrono::seconds(10));
            if (shown == ApkShown::failed) {
                gallery::control(QStringLiteral("files"), {{"device_id", work}, {"apk", QJsonObject{{"refuse", "This APK is built for a newer Android than the phone runs."}}}});
            } else if (shown == ApkShown::uploading) {
                gallery::control(QStringLiteral("files"), {{"device_id", work}, {"apk", QJsonObject{{"hold", true}}}});
            }
            FileDialogs::Script script;
            script.openFiles = [](QString, QString, bool) -> QCoro::Task<QStringList> { co_return QStringList{localApk()}; };
            FileDialogs::script(std::move(script));
            detach(showInstallApkSheet(files, work), QStringLiteral("gallery"));
            if (shown == ApkShown::dropZone) return;
            QPointer<FilesScreen> screen(files);
            GalleryRenderer::loopUntil([&] { return screen && apkSheetOver(screen); }, std::chrono::seconds(5));
            if (InstallApkSheet* sheet = screen ? apkSheetOver(screen) : nullptr) {
                sheet->chooseFile();
                if (shown == ApkShown::uploading) {
                    // Shown part way: the whole file is sent before the phone answers.
                    GalleryRenderer::loopUntil([&] { return sheet->current() && sheet->current()->state == ApkState::installing; },
                                               std::chrono::seconds(10));
                    if (sheet->current()) {
                        sheet->current()->state = ApkState::uploading;
                        sheet->current()->progress = 0.46;
                        context.state.notifyListeners();
                    }
                }
            }
            FileDialogs::script({});
        },
        [shown](const FilesScreen* files) {
            const InstallApkSheet* sheet = apkSheetOver(files);
            if (!sheet) return false;
            if (shown == ApkShown::dropZone) return !sheet->current();
            if (shown == ApkShown::failed) return sheet->current() && sheet->current()->state == ApkState::failed;
            return sheet->current() && sheet->current()->state == ApkState::uploading;
        });
}

const bool filesScreensAdded = gallery::add({
    filesScreen(QStringLiteral("files"), work, QStringLiteral("/sdcard/DCIM/Camera")),
    filesScreen(QStringLiteral("files-root"), work, QStringLiteral("/sdcard")),
    filesScreen(QStringLiteral("files-narrow"), work, QStringLiteral("/sdcard/DCIM/Camera"), {}, {}, QSize(520, 760)),
    filesScreen(QStringLiteral("files-chosen"), work, QStringLiteral("/sdcard"), chooseTwo,
                [](const FilesScreen* files) { return files->chosenPaths().size() == 2; }),
    filesScreen(QStringLiteral("files-chosen-narrow"), work, QStringLiteral("/sdcard"), chooseTwo,
                [](const FilesScreen* files) { return files->chosenPaths().size() == 2; }, QSize(520, 760)),
    filesScreen(QStringLiteral("files-paste"), work, QStringLiteral("/sdcard/Documents"), {}, {}, std::nullopt,
                FileClipboard{work, {QStringLiteral("/sdcard/Download/report.pdf"), QStringLiteral("/sdcard/Download/archive.tar.gz")}, true}),
    // The cut entries themselves, faded, in the folder they were cut from.
    filesScreen(QStringLiteral("files-cut"), work, QStringLiteral("/sdcard/Download"), {}, {}, std::nullopt,
                FileClipboard{work, {QStringLiteral("/sdcard/Download/report.pdf")}, true}),
    filesScreen(QStringLiteral("files-no-match"), work, QStringLiteral("/sdcard"),
                [](FilesScreen* files, GalleryContext&) { files->setFilter(QStringLiteral(" holiday ")); },
                [](const FilesScreen* files) { return files->shownPaths().isEmpty(); }),
    filesScreen(QStringLiteral("files-empty"), work, QStringLiteral("/sdcard/Podcasts")),
    filesScreen(QStringLiteral("files-not-running"), shop, QStringLiteral("/sdcard"), {},
                [](const FilesScreen* files) { return files->error().has_value(); }),
    filesScreen(QStringLiteral("files-too-large"), work, QStringLiteral("/sdcard/Android/data"), {},
                [](const FilesScreen* files) { return files->error().has_value(); }),
    stripScreen(QStringLiteral("files-transfers"), {}, [](const TransfersPanel* panel) { return panel->lines().size() == 3; }),
    stripScreen(QStringLiteral("files-transfers-failed"), {.done = true, .failed = true, .running = false, .expanded = false},
                [](const TransfersPanel* panel) { return panel->summaryShown() == QStringLiteral("1 transfer failed"); }),
    stripScreen(QStringLiteral("files-transfers-done"), {.done = true, .failed = false, .running = false, .expanded = false},
                [](const TransfersPanel* panel) { return panel->summaryShown() == QStringLiteral("Transfers"); }),
    apkSheetScreen(QStringLiteral("install-apk"), ApkShown::dropZone),
    apkSheetScreen(QStringLiteral("install-apk-uploading"), ApkShown::uploading),
    apkSheetScreen(QStringLiteral("install-apk-failed"), ApkShown::failed),
});

}  // namespace
