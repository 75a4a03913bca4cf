#pragma once

#include "records/api_account_deletion.h"
#include "state/screen_action.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AccountPageHeader;
class DestructiveButton;
class FactLine;
class Navigator;

// "Delete account": what deleting removes and what it keeps, then the typed confirmation, the
// identity check where the account has a password or an authenticator, the deletion, and the
// way back to the sign-in entry.
class DeleteAccountScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountScreen(QWidget* parent = nullptr);
    ~DeleteAccountScreen() override;

    AccountPageHeader* header() const { return header_; }
    DestructiveButton* deleteButton() const { return delete_; }
    bool deleting() const { return deleting_; }

    // The line on the phones that go, for `phones` of them.
    static QString phonesLine(int phones);
    // The line on the wallet, for a balance of `cents`.
    static QString balanceLine(qint64 cents);
    // The last toast, by the number of phones the service is erasing.
    static QString deletedToast(int erasing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    bool stillShown() const;
    void setDeleting(bool deleting);

    void confirm();
    // Deletes once the identity check is not needed; a refusal asking for it opens that check.
    void deleteNow(const QPointer<Navigator>& root);
    void checkIdentity(const QPointer<Navigator>& root, bool afterRefusal);
    void openHelp();
    static void leave(const QPointer<Navigator>& root, const ApiAccountDeletion& deletion);

    bool deleting_ = false;
    AccountPageHeader* header_ = nullptr;
    static constexpr int goesLines = 4;
    QList<FactLine*> goes_;   // what the deletion takes, one line each
    DestructiveButton* delete_ = nullptr;
    ScreenAction deleteAction_;
    Lifetime life_;   // last: it ends before what its continuations touch
};
