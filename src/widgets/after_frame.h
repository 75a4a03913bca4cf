#pragma once

#include <functional>

class QWidget;

// Runs `fn` on the turn of the event loop after `view` has next been painted, unless the view
// is gone by then. Work that must follow a frame (a toast over a page just shown, a page that
// leaves once its first frame is up) waits here instead of running while the view is built.
void afterNextFrame(QWidget* view, std::function<void()> fn);
