#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class AppState;
class QWidget;

// The taps on the version number that switch the developer settings on: seven, each within
// two seconds of the one before. The count is the process's, kept across dialogs and never
// stored; once the settings are on, a tap opens their page.
class DeveloperUnlock {
public:
    DeveloperUnlock() = delete;

    static constexpr int tapsNeeded = 7;
    // A longer pause starts the count again.
    static constexpr std::chrono::milliseconds tapWindow{2000};

    // How the page opens from where the taps land; by default as a page on the nearest navigator.
    using OpenPage = std::function<void(QWidget* context)>;

    // One tap on `context`; completes once its toast is up or the page is open.
    static QCoro::Task<> tap(QWidget* context, AppState& state, OpenPage openPage = {});

    // The taps counted in the current run.
    static int count();
    // Forgets the run: the next tap counts as the first.
    static void resetForTests();
};
