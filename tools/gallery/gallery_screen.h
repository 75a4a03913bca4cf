#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AppState;
class HoverRing;
class TestClock;
class QWidget;

// What a screen is built with: a state of its own (signed in as the stand-in's seed account
// when the screen asks for it) and the process's clock, which stands still unless a screen
// moves it.
struct GalleryContext {
    AppState& state;
    TestClock& clock;
};

// One screen the gallery renders.
struct GalleryScreen {
    enum class Frame {
        root,     // a page of the main window: shown in the root frame
        window,   // a whole window's content with a frame of its own (a phone window)
    };

    QString name;   // the files are <name>-<W>x<H>-<palette>.png
    Frame frame = Frame::root;
    bool signedIn = false;
    std::function<QWidget*(GalleryContext&)> build;
    // Runs once after the screen was first shown (moving the clock past a delay, say).
    std::function<void(QWidget* screen, GalleryContext&)> shown;
    // Whether the screen shows what it is meant to; asked until it holds.
    std::function<bool(const QWidget* screen)> ready;
    // A screen that exists only at one window size (a narrow layout) is rendered at that size
    // instead of the sizes asked for.
    std::optional<QSize> size = std::nullopt;
    // With `size`: the window sizes that also give the screen's layout. The asked sizes that fit
    // are rendered, and `size` only when none does.
    std::function<bool(QSize)> fits = {};
    // Shows figures measured as it renders (a round trip, a frame rate), which differ from one
    // render to the next: its palettes are not held to describe alike.
    bool liveFigures = false;
};

// Each area's screens_<area>.cpp adds its screens from a namespace-scope initialiser, so an
// area joins the gallery without the gallery's main knowing it.
namespace gallery {

bool add(std::vector<GalleryScreen> screens);
// Every screen added, by name.
std::vector<const GalleryScreen*> screens();
const GalleryScreen* find(const QString& name);

// The sizes `screen` is rendered at when `asked` were given.
QList<QSize> sizesFor(const GalleryScreen& screen, const QList<QSize>& asked);

// The shell at section `tab` with something opened over it by `open`; ready once the top
// modal route `shows` what it is meant to.
GalleryScreen overShell(const QString& name, int tab, std::function<void(QWidget* shell, GalleryContext&)> open,
                        std::function<bool(const QWidget* top)> shows);

// The shown widget under `root` that a screen reader calls `name`, or null.
QWidget* findNamed(const QWidget* root, const QString& name);

// Whether every shown proxy tile and proxy row under `root` has read its phone's proxy: they
// ask only after their first frame, which a quiet moment before it may not wait for.
bool proxiesRead(const QWidget* root);

// Opens `ring` as a pointer resting on its tile does. The clock moves past the ring's delay and
// back: the tiles' figures (days left, a reload counting whole days) stay those of the moment
// every render starts from.
void openRing(HoverRing* ring, TestClock& clock);

}  // namespace gallery
