#pragma once

#include <QString>
#include <QWidget>

// Approving a sign-in on another device. Until the request view is built this page only names
// itself and keeps the request it was opened for, so the shell's link can be built and tested.
class ApproveSignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApproveSignInScreen(QString requestId, QWidget* parent = nullptr);

    const QString& requestId() const { return requestId_; }

private:
    QString requestId_;
};
