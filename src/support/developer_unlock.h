#pragma once

class QWidget;

// Taps on the version number that unlock the developer settings. Does nothing until the
// developer settings are built.
class DeveloperUnlock {
public:
    DeveloperUnlock() = delete;
    static void tap(QWidget*) {}
};
