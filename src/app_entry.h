#pragma once

// Where the program (the runner) meets the application library. The runner loads the library
// from the "data" folder beside it, resolves the one exported entry by name and calls it once on
// the UI thread, after its top-level window exists and before it is shown.

#include "util/named_channel.h"

#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

struct AppEntryArguments {
    QStringList arguments;   // every command-line argument after the program name, in order
    ChannelHandler screen;   // the runner's answer to calls on "rozorodive/screen"
    // Called once on the UI thread, during the entry or later, with the application's root
    // content in place (the runner's window takes it over), or with null when the start
    // failed. Never called when the start ended the process (a pending update was installed).
    std::function<void(QWidget* content)> ready;
};

struct AppEntryResult {
    // How the runner calls the application on "rozorodive/screen" (it sends "maximized");
    // no reply is expected.
    std::function<void(const QString& method, const QVariant& argument)> notify;
};

// True when the application's start began; its content follows through `ready`.
using AppEntryFunction = bool (*)(const AppEntryArguments& entry, AppEntryResult& result);

inline constexpr char appEntrySymbol[] = "orvane_app_entry";
