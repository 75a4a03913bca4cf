#include "signin/date_of_birth_screen.h"

#include "api/api_exception.h"
#include "models/date_of_birth.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/brand_mark.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/page_name.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int gateBrandSize = 46;
constexpr int gateMargin = 24;
constexpr qreal gateContinueHeight = 52;
const QString gateArea = QStringLiteral("date-of-birth");
const QString gateTooYoung = QStringLiteral("You need to be 13 or older to use Orvane Cloud.");

}  // namespace

DateOfBirthScreen::DateOfBirthScreen(QWidget* parent) : QWidget(parent) {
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
    continue_ = new PrimaryButton(QStringLiteral("Continue"), [this] { detach(submit(), gateArea); }, form);
    continue_->setButtonHeight(gateContinueHeight);
    layout->addWidget(continue_);
    layout->addSpacing(8);
    signOut_ = new AppTextButton(QStringLiteral("Sign out"), [this] { detach(signOut(), gateArea); }, form);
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

QCoro::Task<> DateOfBirthScreen::submit() {
    if (saving_) co_return;
    if (!date_) {
        setError(QStringLiteral("Enter your date of birth"));
        co_return;
    }
    if (!DateOfBirth::oldEnough(*date_)) {
        setError(gateTooYoung);
        co_return;
    }
    setError(std::nullopt);
    saving_ = true;
    continue_->setLabel(QStringLiteral("Saving…"));
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        // On success the gate opens and takes this screen away; saving stays on until then.
        co_await AppScope::read(this).accounts().setDateOfBirth(*date_);
        co_return;
    } catch (const ApiException& error) {
        if (error.isTooYoung()) failure = gateTooYoung;
        else if (error.isInvalidDateOfBirth()) failure = QStringLiteral("That date of birth doesn't look right.");
        else if (error.isDateOfBirthLocked())
            failure = QStringLiteral("Your date of birth is already set. Contact support to change it.");
        else failure = error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("date of birth: saving failed (%1)").arg(QString::fromUtf8(error.what()));
        failure = plainFailureText();
    }
    if (!guard) co_return;
    saving_ = false;
    continue_->setLabel(QStringLiteral("Continue"));
    setError(failure);
}

QCoro::Task<> DateOfBirthScreen::signOut() {
    if (signingOut_) co_return;
    signingOut_ = true;
    signOut_->setLabel(QStringLiteral("Signing out…"));
    QPointer guard(this);
    try {
        co_await AppScope::read(this).signOutApp();
    } catch (const std::exception& error) {
        // A failed sign-out is not shown: the session ends on this computer either way.
        qInfo().noquote() << QStringLiteral("date of birth: signing out failed (%1)").arg(QString::fromUtf8(error.what()));
    }
    if (!guard) co_return;
    signingOut_ = false;
    signOut_->setLabel(QStringLiteral("Sign out"));
}
