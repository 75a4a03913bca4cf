#pragma once

#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppIcon;
class PressScale;
class QBoxLayout;
class StyledText;

// Explains root access for one phone and switches it. It follows the phone's record while
// open, closes itself when the phone leaves the account, and closes with the new position once
// a change is confirmed, so that its opener can tell the page it came from.
class RootAccessSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Root access");
    static inline const QString helpLabel = QStringLiteral("How root works and what it affects");
    static inline const QString helpPath = QStringLiteral("/kb/root-access");

    RootAccessSheet(QString deviceId, QWidget* host, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // The page that opened the sheet; null once it went.
    QWidget* host() const { return host_; }
    PressScale* actionButton() const { return action_; }

protected:

private:
    void rebuild();
    void confirm(bool enabled);

    const QString deviceId_;
    QPointer<QWidget> host_;
    std::optional<bool> shownEnabled_;
    StyledText* state_;
    QWidget* badge_;
    QBoxLayout* actionRow_;
    PressScale* action_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the root sheet of a phone over the window of `context`; completes when it closes. A
// confirmed change is told on `context`'s page afterwards, while that page is still shown.
QCoro::Task<> showRootAccessSheet(QWidget* context, QString deviceId);

// Asks to switch the phone's root to `enabled`: true only when confirmed; false when declined,
// dismissed, or when the account has no such phone.
QCoro::Task<bool> confirmRootChange(QWidget* context, QString deviceId, bool enabled);

// The toast after a confirmed root change.
void toastRootChange(QWidget* context, bool enabled);
