// The phone window's pages: waiting for its phone, the two errors, and the phone once shown.
#include "demo_stage.h"
#include "gallery_screen.h"

#include "desktop/exit_hold.h"
#include "desktop/viewer_window.h"
#include "desktop/viewer_window_content.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "viewer/preview_loading.h"
#include "viewer/viewer_window_pages.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace {

const QString closeLabel = QStringLiteral("Close this window");

// A phone window's content with the exit hold it borrows, which must outlive it.
class PhoneWindowPage : public QWidget {
public:
    PhoneWindowPage() : content_(new ViewerWindowContent([] {}, hold_)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content_);
    }
    ~PhoneWindowPage() override { delete content_.data(); }

    ViewerWindowContent& content() const { return *content_; }

private:
    ExitHold hold_;
    QPointer<ViewerWindowContent> content_;
};

bool loading(const QWidget* screen) {
    for (const PreviewLoading* loader : screen->findChildren<PreviewLoading*>()) {
        if (loader->isVisible()) return true;
    }
    return false;
}

GalleryScreen errorPage(const QString& name, const QString& text) {
    return {.name = name,
            .frame = GalleryScreen::Frame::window,
            .signedIn = false,
            .build =
                [text](GalleryContext&) {
                    auto* page = new PhoneWindowPage;
                    page->content().set(nullptr, {}, text);
                    return page;
                },
            .shown = {},
            .ready = [text](const QWidget* screen) {
                return gallery::findNamed(screen, text) && gallery::findNamed(screen, closeLabel);
            }};
}

// A phone window shows the viewer's pages, as the program's start-up hands them in.
const bool viewerPagesInstalled = [] {
    ViewerWindowContent::setPages(viewerWindowPages());
    return true;
}();

const bool desktopScreensAdded = gallery::add({
    {.name = QStringLiteral("phone-window-waiting"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return new PhoneWindowPage; },
     .shown = {},
     .ready = loading},
    errorPage(QStringLiteral("phone-window-failed"), ViewerWindow::failedText),
    errorPage(QStringLiteral("phone-window-gone"), ViewerWindow::goneText),
    {.name = QStringLiteral("phone-window-phone"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = true,
     .build =
         [](GalleryContext& context) -> QWidget* {
             const auto& phones = context.state.phones().devices();
             if (phones.isEmpty()) throw std::runtime_error("the seed account has no phones");
             // The demo draws the phone's home screen instead of streaming it.
             if (!gallery::demoPastTheTour(context)) return nullptr;
             auto* page = new PhoneWindowPage;
             page->content().set(&context.state, phones.first().id, std::nullopt);
             page->setProperty("phoneName", phones.first().name);
             return page;
         },
     .shown = {},
     .ready = [](const QWidget* screen) {
         return gallery::findNamed(screen, screen->property("phoneName").toString()) != nullptr;
     }},
});

}  // namespace
