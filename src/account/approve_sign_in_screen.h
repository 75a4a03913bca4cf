#pragma once

#include "records/api_device_login_request.h"
#include "state/screen_action.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiException;
class PrimaryButton;
class ScreenHeader;
class SecondaryButton;
class QVBoxLayout;

// One computer's request to sign in to this account, with the code that computer shows:
// approve it or refuse it. Any failure ends in a problem view that only closes.
class ApproveSignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApproveSignInScreen(QString requestId, QWidget* parent = nullptr);

    const QString& requestId() const { return requestId_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<ApiDeviceLoginRequest>& request() const { return request_; }

    // The wording of a failure to load or answer a request.
    static QString explain(const ApiException& error);

    void answer(bool approve);

private:
    void load();
    void rebuild();
    QWidget* requestView();
    QWidget* problemView();
    void close();

    QString requestId_;
    std::optional<ApiDeviceLoginRequest> request_;
    std::optional<QString> problem_;
    std::optional<bool> pending_;   // approving (true) or refusing (false)
    ScreenHeader* header_;
    QVBoxLayout* bodyLayout_;
    QPointer<QWidget> body_;
    PrimaryButton* approve_ = nullptr;
    SecondaryButton* refuse_ = nullptr;
    ScreenAction loadAction_;
    ScreenAction answerAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
