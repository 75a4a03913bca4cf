#pragma once

#include "gallery_cut_text.h"
#include "gallery_options.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class QImage;
class TestClock;
struct GalleryScreen;

// Builds one screen at a time in a state of its own, waits until it is ready and has stopped
// changing, and writes its picture. Every render starts from the same moment, the service's
// seed and an empty app-data folder, so the palettes of one screen show one state. Everything
// waits on the event loop, within bounds; nothing sleeps.
class GalleryRenderer {
public:
    struct Account {
        QString email;
        QString password;
    };

    // The service the screens talk to, as far as rendering needs it.
    struct Service {
        // Back to its seed with its clock at `at`; what went wrong, or none.
        std::function<std::optional<QString>(const QDateTime& at)> reset;
        // How many requests it has received and answered since the reset; none when it cannot tell.
        std::function<std::optional<std::pair<int, int>>()> traffic;
    };

    struct Rendered {
        std::optional<QString> problem;
        QStringList shown;      // what the screen showed, palette aside (see describe)
        QList<CutText> cuts;    // texts it showed cut where they are not meant to be

        // What went wrong with the picture, one line each, `where` naming the screen, its size
        // and palette: its problem, or each text it showed cut. Any line fails the run.
        QStringList faults(const QString& where) const;
    };

    static constexpr std::chrono::seconds defaultReadyBound{10};
    // Signing in loads the account's first waves, which a slow machine may take a while over.
    static constexpr std::chrono::seconds signInBound{30};

    GalleryRenderer(TestClock& clock, Account account, Service service = {},
                    std::chrono::milliseconds readyBound = defaultReadyBound);

    // Writes `screen` at `size` in `palette` to `file` as PNG, with what went wrong. A
    // single-coloured picture is written all the same, and reported.
    Rendered render(const GalleryScreen& screen, QSize size, GalleryPalette palette, const QString& file);

    static bool singleColour(const QImage& image);
    // Every shown widget under `window`, one line each: its class, place, size and text, in
    // an order of their own. Two palettes of one state describe alike.
    static QStringList describe(const QWidget& window);

    // Runs the event loop until `done` holds or `bound` passed; whether it holds.
    static bool loopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // Runs `task` on the event loop for at most `bound`; its failure's text, or none.
    static std::optional<QString> runWithin(QCoro::Task<> task, std::chrono::milliseconds bound);

private:
    // A screen has stopped changing once this many looks in a row describe it alike.
    static constexpr int stillLooks = 3;
    static constexpr std::chrono::seconds stillBound{10};
    static constexpr std::chrono::milliseconds retireStep{50};
    static constexpr std::chrono::seconds retireBound{10};
    void retireConnections(AppState& state);

    std::optional<QString> startAfresh();
    // Waits until `window` has stopped changing while nothing went to or came from the service;
    // whether it did within the bound.
    bool waitStill(const QWidget& window);

    TestClock& clock_;
    Account account_;
    Service service_;
    std::chrono::milliseconds readyBound_;
    QDateTime start_;   // the clock's reading when the renders began: every render begins there
};
