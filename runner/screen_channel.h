#pragma once

#include "util/named_channel.h"

class AppWindow;

// The runner's side of the window channel "rozorodive/screen": reads each call's arguments
// and operates the window. Arguments are typed; a missing or wrongly typed one takes its
// reader's default, so the call does nothing (or, for "lockAspect", ends the lock) and still
// succeeds. Unknown methods are answered "not implemented".
class ScreenChannel {
public:
    // The handler the application calls; it holds the window weakly.
    static ChannelHandler handlerFor(AppWindow* window);

    static ChannelReply answer(AppWindow& window, const QString& method, const QVariant& arguments);

    // Readers over the call's argument map; a missing map counts as a map without keys.
    static int integer(const QVariant& arguments, const QString& key);    // only a 32-bit integer, else 0
    static double real(const QVariant& arguments, const QString& key);    // a double or 32-bit integer, else 0
    static QString text(const QVariant& arguments, const QString& key);   // a string, else ""
    static bool flag(const QVariant& arguments, const QString& key);      // true only for boolean true
};
