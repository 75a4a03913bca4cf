#pragma once

#include "records/api_share_invite.h"
#include "state/screen_action.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiException;
class AppState;
class PrimaryButton;
class QSpacerItem;
class StyledText;

// What an invite link offers: who shares which phone, until when and with which address; an
// open invitation can be accepted here, an answered one only says so.
class InviteLinkSheet : public QWidget {
    Q_OBJECT
public:
    InviteLinkSheet(AppState& state, QString token, ApiShareInvite invite, QWidget* parent = nullptr);

    bool busy() const { return actions_.busy(); }
    const std::optional<QString>& error() const { return error_; }
    // None unless the invitation is still open.
    PrimaryButton* acceptButton() const { return accept_; }

    // "<owner> shared <phone> with you"; "Someone" for an owner without an address.
    static QString title(const ApiShareInvite& invite);
    // The line under an answered invitation instead of "Accept".
    static QString closedLine(const QString& status);
    // What a failed look-up toasts, and what a refused accept says in the sheet.
    static QString lookupRefusal(const ApiException& error);
    static QString acceptRefusal(const ApiException& error, const QString& email);

    void accept();

private:
    void refresh();

    QPointer<AppState> state_;
    QString token_;
    ApiShareInvite invite_;
    std::optional<QString> error_;
    StyledText* errorLine_;
    QSpacerItem* errorGap_;   // the room above the error line, there only with it
    PrimaryButton* accept_ = nullptr;
    // The accept: the sheet closes with its success, so it stays busy after one.
    ScreenAction actions_;
};

// Looks an invite token up (without signing in) and shows what it offers; completes when the
// sheet closes, or at once after a toast when the look-up fails.
QCoro::Task<> showShareInviteSheet(QWidget* context, QString token);
