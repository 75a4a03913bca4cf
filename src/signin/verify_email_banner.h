#pragma once

#include "state/screen_action.h"

#include <QMetaObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppTextButton;
class StyledText;

// A warning box that stays on a screen while the account's e-mail address is unconfirmed:
// "Verify your email to <reason>", where the code goes, and "Verify", which confirms the
// address in the code sheet. Nothing (no size at all) once the address is confirmed.
class VerifyEmailBanner : public QWidget {
    Q_OBJECT
public:
    explicit VerifyEmailBanner(const QString& reason, QWidget* parent = nullptr);

    AppTextButton* verifyButton() const { return verify_; }
    bool busy() const { return busy_; }
    // Whether the box shows: the address is unconfirmed.
    bool wanted() const { return wanted_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class AddressLine;

    void follow();
    void refresh();
    void verify();
    void setBusy(bool busy);

    QString reason_;
    QWidget* content_;
    StyledText* title_;
    AddressLine* address_;
    AppTextButton* verify_;
    QMetaObject::Connection following_;
    bool wanted_ = false;
    bool busy_ = false;
    ScreenAction action_;   // last: its steps touch all of the above
};
