#pragma once

#include "app_window.h"

// The application library, loaded from the "data" folder beside the program.
class AppLibrary {
public:
    // The folder and base name of the library ("libapp.so", "app.dll"); needs the QApplication.
    static QString defaultPath();

    // A start function that loads the library at `path` (without the platform's prefix and
    // suffix), resolves its entry and calls it. The library is never unloaded: the
    // application's objects live until the process ends.
    static AppWindow::Start starter(const QString& path);
};
