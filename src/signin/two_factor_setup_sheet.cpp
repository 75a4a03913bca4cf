#include "signin/two_factor_setup_sheet.h"

#include "api/api_exception.h"
#include "auth/pending_prompt.h"
#include "signin/code_error.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/code_input.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int setupMessageGap = 3;
constexpr int setupKeyGap = 14;
constexpr int setupHintGap = 6;
constexpr int setupInputGap = 18;
constexpr int setupButtonGap = 16;

constexpr int keyGroup = 4;
constexpr qreal keyPressFactor = 0.97;
constexpr qreal keyFocusRadius = 10;
constexpr qreal keyRadius = 14;
constexpr qreal keyPaddingX = 14;
constexpr qreal keyPaddingY = 12;
constexpr qreal keyLetterSpacing = 1.5;

const QString setupArea = QStringLiteral("code prompt[setup]");

AppTextStyle keyStyle() {
    return AppText::mono().withColor(&AppColors::textPrimary).withLetterSpacing(keyLetterSpacing);
}

// The key as the user reads it; a press copies it.
class KeyBox final : public PressScale {
public:
    KeyBox(const QString& shown, Action copy, QWidget* parent) : PressScale(keyPressFactor, parent), shown_(shown) {
        setFocusRadius(keyFocusRadius);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setSemanticLabel(QStringLiteral("Authenticator key %1. Copy").arg(shown));
        setTapAction(std::move(copy));
    }
    QString faceText() const override { return shown_; }

protected:
    QSize faceSizeHint() const override {
        const AppTextStyle style = keyStyle();
        return {int(std::ceil(style.advance(shown_) + 2 * keyPaddingX)), int(std::ceil(style.lineHeight() + 2 * keyPaddingY))};
    }
    QSize faceMinimumSizeHint() const override { return {int(2 * keyPaddingX), faceSizeHint().height()}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::divider(), 1));
        painter.setBrush(AppColors::bg());
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), keyRadius - 0.5, keyRadius - 0.5);
        keyStyle().drawLine(painter, face.adjusted(keyPaddingX, keyPaddingY, -keyPaddingX, -keyPaddingY), shown_,
                            Qt::AlignCenter);
    }

private:
    QString shown_;
};

}  // namespace

TwoFactorSetupSheet::TwoFactorSetupSheet(const TwoFactorSetup& setup, Enable enable, QWidget* parent)
    : QWidget(parent), secret_(setup.secret()), enableTwoFactor_(std::move(enable)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Set up two-factor"), [] { return AppText::headingSm(); }, true));
    layout->addSpacing(setupMessageGap);
    layout->addWidget(new StyledText(
        QStringLiteral("Add this key to your authenticator app, then enter the code it shows to switch two-factor on."),
        [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(setupKeyGap);
    key_ = new KeyBox(grouped(secret_), [this] { copyKey(); }, column);
    layout->addWidget(key_);
    layout->addSpacing(setupHintGap);
    layout->addWidget(new StyledText(QStringLiteral("Tap the key to copy it."), [] { return AppText::footnote(); }, true));
    layout->addSpacing(setupInputGap);
    CodeInput::Options input;
    input.onChanged = [this](const QString&) {
        if (error_->text()) setError(std::nullopt);
    };
    input.onCompleted = [this](const QString&) { detach(submit(), setupArea); };
    code_ = new CodeInput(std::move(input), column);
    layout->addWidget(code_);
    error_ = new CodeError(column);
    layout->addWidget(error_);
    layout->addSpacing(setupButtonGap);
    enable_ = new PrimaryButton(QStringLiteral("Turn on two-factor"), [this] { detach(submit(), setupArea); }, column);
    layout->addWidget(enable_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

QString TwoFactorSetupSheet::grouped(const QString& key) {
    QStringList groups;
    for (qsizetype at = 0; at < key.size(); at += keyGroup) groups << key.mid(at, keyGroup);
    return groups.join(u' ');
}

void TwoFactorSetupSheet::copyKey() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString(secret_).remove(u' '));
    Toast::Options options;
    options.icon = &AppIcons::check;
    Toast::show(this, QStringLiteral("Key copied"), options);
}

void TwoFactorSetupSheet::setBusy(bool busy) {
    busy_ = busy;
    enable_->setLabel(busy ? QStringLiteral("Turning on…") : QStringLiteral("Turn on two-factor"));
    enable_->setEnabled(!busy);
    code_->setEnabled(!busy);
}

void TwoFactorSetupSheet::setError(std::optional<QString> text) {
    code_->setHasError(text.has_value());
    error_->setText(std::move(text));
}

QCoro::Task<> TwoFactorSetupSheet::submit() {
    if (busy_) co_return;
    const QString code = code_->text().trimmed();
    if (code.size() != 6) {
        setError(QStringLiteral("Enter the 6-digit code"));
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        co_await enableTwoFactor_(code);
        if (!guard) co_return;
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
        co_return;
    } catch (const ApiException& error) {
        if (!guard) co_return;
        failure = error.isInvalidCode() ? QStringLiteral("That code isn't right. Try again") : error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("code prompt: turning two-factor on failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard) co_return;
        failure = QStringLiteral("Something went wrong.");
    }
    setBusy(false);
    setError(failure);
    // Disabling the boxes while busy took the focus: give it back for the next try, unless
    // the sheet is on its way out meanwhile.
    const ModalRoute* route = ModalRoute::of(this);
    if (!route || !route->isClosing()) code_->editor()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> showTwoFactorSetupSheet(QWidget* context, std::optional<TwoFactorSetup> resume) {
    QPointer<QWidget> shown(context);
    const QPointer<AppState> state(&AppScope::read(context));
    std::optional<TwoFactorSetup> setup = std::move(resume);
    if (!setup) {
        std::optional<QString> refusal;
        try {
            setup = co_await state->accounts().beginTwoFactorSetup();
        } catch (const ApiException& error) {
            refusal = error.message();
        }
        if (refusal) {
            if (shown) Toast::show(shown, *refusal, ToastOptions::failure());
            co_return;
        }
    }
    if (!shown) co_return;

    PendingPrompt prompt{.kind = QStringLiteral("totp_setup"), .issuedAt = Clock::current().now()};
    prompt.totpSecret = setup->secret();
    prompt.totpUrl = setup->otpauthUrl();
    detach(PendingPromptStore::instance().write(std::move(prompt)), setupArea);

    const TwoFactorSetupSheet::Enable enable = [state](QString code) -> QCoro::Task<> {
        if (!state) throw StateDisposed();
        co_await state->accounts().enableTwoFactor(std::move(code));
    };
    const TwoFactorSetup record = *setup;
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [record, enable](QWidget* scope) {
        return new TwoFactorSetupSheet(record, enable, scope);
    };
    co_await showAppSheet(shown, build);
    detach(PendingPromptStore::instance().clear(), setupArea);
}
