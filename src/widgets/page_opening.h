#pragma once

#include <QVariant>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens `screen` as a full page on the navigator nearest to `context`; completes with the
// value the page is popped with (invalid when it goes otherwise, or when there is no
// navigator, in which case the screen is deleted).
QCoro::Task<QVariant> pushScreen(QWidget* context, QWidget* screen);

// Opens `screen` as an opaque page on the window's root navigator, above any pane's own,
// fading in while growing from 0.92 (400 ms in, 300 ms out).
QCoro::Task<QVariant> pushImmersive(QWidget* context, QWidget* screen);
