/*
 * Keeps the list of screens the gallery can render and the helpers their definitions share. Areas
 * put screens in through add, and lookups hand out pointers into that one registry. The helpers
 * build a shell with something open over it, or look through a widget tree for what is visible in
 * it.
 */
#include "gallery_screen.h"

#include "support/test_clock.h"

#include "phones/device_settings_rows.h"
#include "phones/proxy_tile.h"
#include "shell/app_shell.h"
#include "widgets/hover_ring.h"
#include "widgets/modal_route.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

#include <algorithm>
#include <deque>

namespace gallery {

namespace {

// A deque: added screens never move, so the pointers handed out stay valid.
std::deque<GalleryScreen>& registry() {
    // Built on the first call, so an initialiser in another source file can add screens whichever
    // file is initialised first.
    static std::deque<GalleryScreen> all;
    return all;
}

}  // namespace

bool add(std::vector<GalleryScreen> screens) {
    for (auto& screen : screens) {
        // Two screens of one name would write over each other's pictures.
        Q_ASSERT(!find(screen.name));
        // A release build compiles the assertion out, so this check decides there: the first
        // screen of a name stays. Screens go in one at a time, so a name repeated within one call
        // is caught too.
        if (find(screen.name)) {
            qWarning("gallery: a second screen called %s is left out", qPrintable(screen.name));
            continue;
        }
        registry().push_back(std::move(screen));
    }
    return true;
}

std::vector<const GalleryScreen*> screens() {
    std::vector<const GalleryScreen*> out;
    for (const auto& screen : registry()) out.push_back(&screen);
    // The registry's order follows that of the initialisers; sorting makes the result independent
    // of it.
    std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    return out;
}

const GalleryScreen* find(const QString& name) {
    for (const auto& screen : registry()) {
        if (screen.name == name) return &screen;
    }
    return nullptr;
}

// A screen without a size of its own takes the asked sizes as they are. With size 400x800 and a
// fits that accepts widths below 600, asking for 1360x900 and 500x800 gives 500x800, and asking
// for 1360x900 alone gives 400x800. Without fits, the asked sizes play no part.
QList<QSize> sizesFor(const GalleryScreen& screen, const QList<QSize>& asked) {
    if (!screen.size) return asked;
    QList<QSize> fitting;
    if (screen.fits)
        for (const QSize& size : asked)
            if (screen.fits(size)) fitting << size;
    return fitting.isEmpty() ? QList<QSize>{*screen.size} : fitting;
}

GalleryScreen overShell(const QString& name, int tab, std::function<void(QWidget* shell, GalleryContext&)> open,
                        std::function<bool(const QWidget* top)> shows) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [tab](GalleryContext&) { return new AppShell(tab); },
            .shown =
                [open](QWidget* screen, GalleryContext& context) {
                    QApplication::processEvents();
                    open(screen, context);
                },
            .ready = [shows](const QWidget* screen) {
                // Until a route is open there is no top one, which counts as not ready yet rather
                // than as a failure.
                const ModalRoute* top = ModalRoute::topOf(screen);
                return top && shows(top);
            }};
}

// Looks at descendants only, not at the root itself. When several visible widgets share the name,
// the first in findChildren's order is returned.
QWidget* findNamed(const QWidget* root, const QString& name) {
    if (!root) return nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        if (node && node->text(QAccessible::Name) == name) return widget;
    }
    return nullptr;
}

bool proxiesRead(const QWidget* root) {
    if (!root) return false;
    const auto tiles = root->findChildren<ProxyTile*>();
    const auto rows = root->findChildren<ProxyRow*>();
    // Hidden tiles and rows are passed over, and none_of holds for an empty list: a page that has
    // not made its tiles yet counts as read.
    return std::none_of(tiles.cbegin(), tiles.cend(), [](const ProxyTile* tile) { return tile->isVisible() && tile->loading(); }) &&
           std::none_of(rows.cbegin(), rows.cend(), [](const ProxyRow* row) { return row->isVisible() && !row->isLoaded(); });
}

void openRing(HoverRing* ring, TestClock& clock) {
    if (!ring) return;
    const QPointF inside(20, 20);
    QEnterEvent enter(inside, inside, ring->mapToGlobal(inside));
    // sendEvent delivers at once, so the ring has handled the pointer's arrival before the clock
    // moves on.
    QApplication::sendEvent(ring, &enter);
    const QDateTime opened = clock.now();
    clock.advance(HoverRing::showDelay);
    clock.setNow(opened);
}

}  // namespace gallery
