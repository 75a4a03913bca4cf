#pragma once

#include "gallery_options.h"

#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class QImage;
class TestClock;
struct GalleryScreen;

// Builds one screen at a time in a state of its own, waits until it is ready and writes its
// picture. Everything waits on the event loop, within bounds; nothing sleeps.
class GalleryRenderer {
public:
    struct Account {
        QString email;
        QString password;
    };

    static constexpr std::chrono::seconds defaultReadyBound{10};
    // Signing in loads the account's first waves, which a slow machine may take a while over.
    static constexpr std::chrono::seconds signInBound{30};

    GalleryRenderer(TestClock& clock, Account account, std::chrono::milliseconds readyBound = defaultReadyBound);

    // Writes `screen` at `size` in `palette` to `file` as PNG; what went wrong, or none. A
    // single-coloured picture is written all the same, and reported.
    std::optional<QString> render(const GalleryScreen& screen, QSize size, GalleryPalette palette, const QString& file);

    static bool singleColour(const QImage& image);

    // Runs the event loop until `done` holds or `bound` passed; whether it holds.
    static bool loopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // Runs `task` on the event loop for at most `bound`; its failure's text, or none.
    static std::optional<QString> runWithin(QCoro::Task<> task, std::chrono::milliseconds bound);

private:
    static constexpr std::chrono::milliseconds retireStep{50};
    static constexpr std::chrono::seconds retireBound{10};
    void retireConnections(AppState& state);

    TestClock& clock_;
    Account account_;
    std::chrono::milliseconds readyBound_;
};
