#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class GoogleBrowserSignIn;

// The sheet over the window while a Google sign-in waits in the browser: it says where to go
// on, opens the page again on request, and closes by itself once the sign-in is done. Closing
// it any other way cancels the sign-in.
class GoogleBrowserSheet : public QWidget {
    Q_OBJECT
public:
    explicit GoogleBrowserSheet(std::shared_ptr<GoogleBrowserSignIn> signIn, QWidget* parent = nullptr);

private:
    std::shared_ptr<GoogleBrowserSignIn> signIn_;
};

// Google sign-in in the default browser, with a sheet over the window of `context` while the
// browser is in front: the ID token, or none when the user stopped it (in the app or at
// Google). A failure arrives as GoogleAuthFailure. Unless the user stopped it in the app, the
// app's window comes to the front again at the end.
QCoro::Task<std::optional<QString>> googleIdToken(QWidget* context);
