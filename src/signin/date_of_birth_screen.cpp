#include "signin/date_of_birth_screen.h"

#include "api/api_exception.h"
#include "models/date_of_birth.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "widgets/app_text_button.h"
#include "widgets/brand_mark.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/page_name.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int gateBrandSize = 46;
constexpr int gateMargin = 24;
constexpr qreal gateContinueHeight = 52;
const QString gateArea = QStringLiteral("date-of-birth");
const QString gateTooYoung = QStringLiteral("You need to be 13 or older to use Orvane Cloud.");

// A failed sign-out is not shown: the session ends on this computer either way.
QCoro::Task<> signOutNoted(AppState& state) {
    try {
        co_await state.signOutApp();
    } catch (const std::exception& error) {
        qInfo().noquote() << QStringLiteral("date of birth: signing out failed (%1)").arg(QString::fromUtf8(error.what()));
    }
}

}  // namespace

DateOfBirthScreen::DateOfBirthScreen(QWidget* parent) : QWidget(parent), saveAction_(gateArea, {.busyAfterSuccess = true}) {
    setAccessibleName(QStringLiteral("Date of birth"));
    setAutoFillBackground(true);
    auto* form = new QWidget;
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(gateMargin, gateMargin, gateMargin, gateMargin);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new BrandMark(gateBrandSize, std::nullopt, form), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* title = new StyledText(QStringLiteral("When were you born?"), [] { return AppText::title(); }, true, form);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto* why = new StyledText(QStringLiteral("Orvane Cloud is for people 13 and over. We ask once, and it can't be changed "
                                              "afterwards without contacting support."),
                               [] { return AppText::body().withColor(AppColors::textMuted()); }, true, form);
    why->setAlignment(Qt::AlignHCenter);
    layout->addWidget(why);
    layout->addSpacing(24);
    field_ = new DateOfBirthField(std::nullopt, [this](const QDate& date) { setDate(date); }, std::nullopt, form);
    layout->addWidget(field_);
    layout->addSpacing(20);
    continue_ = new PrimaryButton(QStringLiteral("Continue"), [this] { submit(); }, form);
    continue_->setButtonHeight(gateContinueHeight);
    layout->addWidget(continue_);
    layout->addSpacing(8);
    signOut_ = new AppTextButton(QStringLiteral("Sign out"), [this] { signOut(); }, form);
    layout->addWidget(signOut_, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    signedInAs_ = new StyledText(QString(), [] { return AppText::caption().withColor(AppColors::textMuted()); }, true, form);
    signedInAs_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(signedInAs_);
    layout->addStretch(1);

    auto* scroll = scrollingColumn(columnWidth, form, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageName(scroll));
    AppScope::onFirstShow(this, [this] { AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refreshSignedIn(); }); });
}

void DateOfBirthScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshSignedIn();
}

void DateOfBirthScreen::refreshSignedIn() {
    const QString email = AppScope::read(this).accounts().accountEmail();
    signedInAs_->setText(email.isEmpty() ? QString() : QStringLiteral("Signed in as ") + email);
    signedInAs_->setVisible(!email.isEmpty());
}

void DateOfBirthScreen::setError(std::optional<QString> text) { field_->setErrorText(std::move(text)); }

void DateOfBirthScreen::setDate(const QDate& date) {
    date_ = date;
    field_->setValue(date);
    setError(DateOfBirth::oldEnough(date) ? std::nullopt : std::optional<QString>(gateTooYoung));
}

void DateOfBirthScreen::submit() {
    if (saveAction_.busy()) return;
    if (!date_) {
        setError(QStringLiteral("Enter your date of birth"));
        return;
    }
    if (!DateOfBirth::oldEnough(*date_)) {
        setError(gateTooYoung);
        return;
    }
    setError(std::nullopt);
    continue_->setLabel(QStringLiteral("Saving…"));
    saveAction_.start([this, date = *date_] { return AppScope::read(this).accounts().setDateOfBirth(date); }, [] {},
                      [this](const ActionFailure& failure) {
                          const std::optional<ApiException>& refusal = failure.refusal;
                          continue_->setLabel(QStringLiteral("Continue"));
                          if (refusal && refusal->isTooYoung()) setError(gateTooYoung);
                          else if (refusal && refusal->isInvalidDateOfBirth())
                              setError(QStringLiteral("That date of birth doesn't look right."));
                          else if (refusal && refusal->isDateOfBirthLocked())
                              setError(QStringLiteral("Your date of birth is already set. Contact support to change it."));
                          else setError(failure.message);
                      });
}

void DateOfBirthScreen::signOut() {
    if (signingOut_) return;
    signingOut_ = true;
    signOut_->setLabel(QStringLiteral("Signing out…"));
    life_.start(signOutNoted(AppScope::read(this)), gateArea, [this] {
        signingOut_ = false;
        signOut_->setLabel(QStringLiteral("Sign out"));
    });
}
