#pragma once

#include "models/preference_choices.h"
#include "platform/life_cycle.h"
#include "util/lifetime.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class Navigator;
struct HomeReason;

// The main window's root view. It owns the process's one AppState and the root navigator
// (whose first page is the splash), keeps the palette in step with the theme choice and the
// platform, wraps every page in the window frame, the gates and the key layer, follows links
// and opened push messages, and replaces the whole page stack with the shell or the entry
// when the state signs in or out.
class RozorOdiveApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Orvane Cloud");
    // The platform's text scale is applied within these bounds.
    static constexpr qreal minTextScale = 0.85;
    static constexpr qreal maxTextScale = 2.0;

    // Creates the state over the process's client and vault; start() sets it going.
    explicit RozorOdiveApp(ThemeChoice choice, QWidget* parent = nullptr);
    ~RozorOdiveApp() override;

    // The start of the root state: life cycle, release checks and local flags,
    // the state's navigation hooks, push hooks, analytics, links.
    void start();

    AppState& state() const { return *state_; }
    Navigator* navigator() const;

    // Window-wide text selection: Qt Widgets cannot select across widgets, so the child is
    // returned as it is.
    static QWidget* selectableWindow(QWidget* child) { return child; }

private:
    void toHome(const HomeReason& why);
    void toLogin();
    void onLink(const QUrl& uri);
    void onPushOpened(const QJsonObject& payload);
    void onLifeCycle(LifeCycle::State state);
    void applyTextScale();
    void followInitialLink();
    QCoro::Task<> startAnalytics();

    std::unique_ptr<AppState> state_;
    QWidget* frame_ = nullptr;   // everything the window shows
    QPointer<Navigator> navigator_;
    QList<QMetaObject::Connection> subscriptions_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The toast text of an account change.
QString homeMessage(const HomeReason& why);
