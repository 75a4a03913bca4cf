// A phone's file manager: a folder listed wide and narrow, with entries chosen, with a cut
// waiting to be pasted, and its notices (a filter matching nothing, a phone that is not running).
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "files/file_list.h"
#include "files/files_screen.h"
#include "models/file_clipboard.h"
#include "state/app_state.h"
#include "state/files_area.h"

#include <QCoreApplication>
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
});

}  // namespace
