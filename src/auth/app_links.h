#pragma once

#include "auth/app_link_target.h"

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Links from outside the application, turned into typed targets. The platform's link
// handler may deliver them over the channel "rozorodive/links" (the link that started the
// program, and links while it runs); on the desktop nothing answers it, and the parsing
// serves the sign-in approval scanner and opened notifications.
class AppLinks : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds initialWait{800};

    static AppLinks& instance();
    explicit AppLinks(QObject* parent = nullptr);

    // The link that started the program; none when the platform gives none within the wait.
    // Never fails.
    QCoro::Task<std::optional<QUrl>> initial();

    // The target of a "rozorodive" or "https" link; none for any other.
    static std::optional<AppLinkTarget> target(const QUrl& uri);
    // The request id of a sign-in approval link: a "rozorodive" link, or an "https" link of
    // the product web site itself, with no port or user information.
    static std::optional<QString> signInRequestId(const QString& text);

signals:
    // A link that arrived while the program runs. Connecting to it starts listening on the
    // channel; listeners see only links that arrive after they connected.
    void link(const QUrl& uri);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void wire();

    bool wired_ = false;
};
