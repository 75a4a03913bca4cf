#pragma once

#include "auth/pending_prompt.h"
#include "records/api_passkey.h"
#include "state/screen_action.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AccountPageHeader;
class AppSwitch;
class AppTextButton;
class KeyedSlot;
class SettingsRow;
class StyledText;

// "Security": the password, the two second factors (authenticator app and e-mail codes) and the
// account's passkeys. It follows the state's account flags; every change goes through the
// state. Made with a pending prompt, it continues that prompt once its first frame is up.
class SecurityScreen : public QWidget {
    Q_OBJECT
public:
    explicit SecurityScreen(std::optional<PendingPrompt> prompt = std::nullopt, QWidget* parent = nullptr);
    ~SecurityScreen() override;

    const std::optional<PendingPrompt>& prompt() const { return resume_; }

    AccountPageHeader* header() const { return header_; }
    // The two switches, null while the account is still loading.
    AppSwitch* authenticatorSwitch() const { return authenticator_; }
    AppSwitch* emailCodesSwitch() const { return emailCodes_; }
    SettingsRow* addPasskeyRow() const { return addRow_; }
    const std::optional<QList<ApiPasskey>>& shownPasskeys() const { return passkeys_; }
    bool passkeysLoading() const { return loading_; }
    bool adding() const { return adding_; }
    // A second-factor prompt started by a switch (or resumed) is still running.
    bool switching() const { return switching_; }

    // "Added Mar 7 · Last used Mar 9" in local time, or "Passkey" when neither is known.
    static QString passkeyDetail(const ApiPasskey& passkey);

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    void refresh();
    void refreshFactors();
    void refreshPasskeys();
    QWidget* passkeysGroup();
    // Whether the page is still where the user left it: nothing after a wait runs otherwise.
    bool stillShown() const;

    void changePassword();
    void whileSwitching(QCoro::Task<> prompt);
    void toggleAuthenticator();
    void toggleEmailCodes();
    QCoro::Task<> emailCodesPrompt(bool on, bool resume = false);
    void resumePrompt(const PendingPrompt& prompt);

    // Passkeys (security_passkeys.cpp).
    void loadPasskeys();
    void addPasskey();
    void removePasskey(ApiPasskey passkey);

    std::optional<PendingPrompt> resume_;
    bool switching_ = false;

    // The passkey section's own state.
    std::optional<QList<ApiPasskey>> passkeys_;
    bool unsupported_ = false;
    bool loading_ = true;
    bool adding_ = false;

    AccountPageHeader* header_ = nullptr;
    KeyedSlot* factorsSlot_ = nullptr;   // placeholders while loading, then the switches
    AppSwitch* authenticator_ = nullptr;
    AppSwitch* emailCodes_ = nullptr;
    QWidget* passkeyCount_ = nullptr;
    StyledText* passkeyCountText_ = nullptr;
    QWidget* passkeyCountShimmer_ = nullptr;
    KeyedSlot* passkeysSlot_ = nullptr;  // made again when its rows change
    QList<SettingsRow*> passkeyRows_;    // one per passkey listed
    SettingsRow* countRow_ = nullptr;    // the count, while the passkeys are not listed
    SettingsRow* addRow_ = nullptr;
    StyledText* unsupportedNote_ = nullptr;
    ScreenAction removeAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
