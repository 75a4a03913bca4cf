#pragma once

#include "state/screen_action.h"

#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppTextButton;
class DateOfBirthField;
class PrimaryButton;
class StyledText;

// Asks a signed-in account for its date of birth, once, or lets the user sign out instead.
// Shown alone by the date-of-birth gate, which opens when the service has the date.
class DateOfBirthScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal columnWidth = 420;

    explicit DateOfBirthScreen(QWidget* parent = nullptr);

    std::optional<QDate> date() const { return date_; }
    void setDate(const QDate& date);   // as if picked
    bool saving() const { return saveAction_.busy(); }
    bool signingOut() const { return signingOut_; }

    // Saves the date; on success the gate opens and takes this screen away, so saving stays on.
    void submit();
    void signOut();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setError(std::optional<QString> text);
    void refreshSignedIn();

    std::optional<QDate> date_;
    bool signingOut_ = false;
    DateOfBirthField* field_;
    PrimaryButton* continue_;
    AppTextButton* signOut_;
    StyledText* signedInAs_;
    ScreenAction saveAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
