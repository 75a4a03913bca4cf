#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens a help-centre article or news post of the web site, or any other address. There is no
// in-app article reader yet, so every address goes to the launcher; when it cannot be opened
// and `context` is still shown, a toast shows the address so the user can copy it by hand.
// Completes once the launcher has been asked.
QCoro::Task<> openArticle(QWidget* context, QString url);
