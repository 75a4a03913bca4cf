// One support conversation: the seed's long one (pictures, a document, days apart) wide and
// narrow, a solved and a closed one with the rating, the details sheet and the photo view.
#include "gallery_screen.h"

#include "support/photo_view.h"
#include "support/support_details.h"
#include "support/support_thread.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"

#include <QTimer>

namespace {

// Registers screens of single support conversations, some shown as they load and two with
// something opened on top. The plain ones are ready once the thread has its ticket. The other two
// start a poll when shown, which presses a named control as soon as it exists, and they are ready
// when the expected route is on top and has finished its transition.
bool threadReady(const QWidget* screen) {
    const auto* thread = qobject_cast<const SupportThreadScreen*>(screen);
    return thread && thread->ticket().has_value();
}

// Presses the control a screen reader calls `name` once it shows.
void pressWhenShown(QWidget* screen, const QString& name) {
    // The timer belongs to the screen, which is also the connection's context, so polling ends if
    // the screen is destroyed.
    auto* poll = new QTimer(screen);
    QObject::connect(poll, &QTimer::timeout, screen, [screen, poll, name] {
        // The control may not exist until the conversation has loaded. Not found, or not a
        // PressScale, means another try at the next tick, with no limit on the tries.
        auto* control = qobject_cast<PressScale*>(gallery::findNamed(screen->window(), name));
        if (!control) return;
        // Stopped before the press, so that a later tick cannot press a second time.
        poll->stop();
        control->activate();
    });
    poll->start(50);
}

// The lambda keeps the bare `ticket` pointer until the screen is built, so it must be a string
// literal or live as long.
GalleryScreen thread(const QString& name, const char* ticket) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [ticket](GalleryContext&) -> QWidget* { return new SupportThreadScreen(QString::fromLatin1(ticket)); },
            .shown = {},
            .ready = threadReady};
}

const bool supportThreadScreensAdded = gallery::add({
    thread(QStringLiteral("support-thread"), "tk-703"),
    thread(QStringLiteral("support-thread-solved"), "tk-702"),
    thread(QStringLiteral("support-thread-closed"), "tk-705"),
    {.name = QStringLiteral("support-thread-details"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SupportThreadScreen(QStringLiteral("tk-703")); },
     .shown = [](QWidget* screen, GalleryContext&) { pressWhenShown(screen, QStringLiteral("Details")); },
     .ready =
         [](const QWidget* screen) {
             const ModalRoute* top = ModalRoute::topOf(screen);
             return top && !top->isTransitioning() && top->findChild<SupportDetails*>();
         },
     .size = QSize(800, 720)},
    {.name = QStringLiteral("support-photo"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SupportThreadScreen(QStringLiteral("tk-703")); },
     .shown = [](QWidget* screen, GalleryContext&) { pressWhenShown(screen, QStringLiteral("Open the picture")); },
     .ready =
         [](const QWidget* screen) {
             // The cast gives null for no route or one of another type, so the screen waits until
             // the photo view itself is on top.
             const auto* top = qobject_cast<const PhotoView*>(ModalRoute::topOf(screen));
             return top && !top->isTransitioning();
         }},
});

}  // namespace
