/*
 * Starts an authenticator set-up, shows its key and switches two-factor on with the first code.
 * showTwoFactorSetupSheet asks the service for a set-up or takes the one passed in, stores it as a
 * pending prompt, shows the sheet and clears the prompt after the sheet closes. The sheet draws
 * the key in a pressable box and leaves the typed code to a CodeEntry, which calls the enable
 * function. The key is kept as it came for copying, and a grouped form of it is made for reading.
 */
#include "signin/two_factor_setup_sheet.h"

#include "api/api_exception.h"
#include "auth/pending_prompt.h"
#include "signin/code_entry.h"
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

// Measuring and drawing both take the style from here, so the size hint includes the same letter
// spacing that paintFace uses.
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
        // Rounded up, because dropping a fraction of a pixel would leave the text less room than
        // it was measured to need.
        return {int(std::ceil(style.advance(shown_) + 2 * keyPaddingX)), int(std::ceil(style.lineHeight() + 2 * keyPaddingY))};
    }
    // The width may shrink to the side padding alone, 2 * 14 = 28, while the height stays that of
    // the full hint.
    QSize faceMinimumSizeHint() const override { return {int(2 * keyPaddingX), faceSizeHint().height()}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::divider(), 1));
        painter.setBrush(AppColors::bg());
        // The half-pixel inset keeps the 1-pixel outline whole inside the face instead of cutting
        // it at the edge; the radius shrinks by the same half, from 14 to 13.5.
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
    // The blanks are for display only: copyKey works from secret_, not from the text in the box.
    key_ = new KeyBox(grouped(secret_), [this] { copyKey(); }, column);
    layout->addWidget(key_);
    layout->addSpacing(setupHintGap);
    layout->addWidget(new StyledText(QStringLiteral("Tap the key to copy it."), [] { return AppText::footnote(); }, true));
    layout->addSpacing(setupInputGap);
    // Autofocus is off, unlike in the plain code sheet: there is no code to type until the key has
    // been added to the app.
    entry_ = new CodeEntry({.label = QStringLiteral("Turn on two-factor"),
                            .busyLabel = QStringLiteral("Turning on…"),
                            .autofocus = false,
                            .buttonGap = setupButtonGap,
                            .area = setupArea,
                            .send = enableTwoFactor_,
                            .refusal = [](const ApiException& error) -> std::optional<QString> {
                                // Each refusal becomes text and leaves the sheet open, so the same
                                // key can be tried with another code.
                                return error.isInvalidCode() ? QStringLiteral("That code isn't right. Try again") : error.message();
                            },
                            .accepted =
                                [this] {
                                    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
                                    // The value only marks the close: showTwoFactorSetupSheet does
                                    // not look at what the route returns.
                                    if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
                                }},
                           column);
    layout->addWidget(entry_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

CodeInput* TwoFactorSetupSheet::codeInput() const { return entry_->input(); }

CodeError* TwoFactorSetupSheet::errorLine() const { return entry_->errorLine(); }

PrimaryButton* TwoFactorSetupSheet::enableButton() const { return entry_->button(); }

QString TwoFactorSetupSheet::grouped(const QString& key) {
    QStringList groups;
    // A key of ten characters, "ABCDEFGHIJ", is cut at 0, 4 and 8 into "ABCD EFGH IJ"; mid stops
    // at the end of the key, so the last group needs no special case. An empty key gives an empty
    // string.
    for (qsizetype at = 0; at < key.size(); at += keyGroup) groups << key.mid(at, keyGroup);
    return groups.join(u' ');
}

void TwoFactorSetupSheet::copyKey() {
    // Works on a copy, so secret_ keeps its form; blanks that came with the key are left out of
    // the clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString(secret_).remove(u' '));
    Toast::Options options;
    options.icon = &AppIcons::check;
    Toast::show(this, QStringLiteral("Key copied"), options);
}

QCoro::Task<> showTwoFactorSetupSheet(QWidget* context, std::optional<TwoFactorSetup> resume) {
    // The widget and the state are held through QPointer because either may be destroyed while
    // this coroutine is suspended; a plain pointer would then dangle.
    QPointer<QWidget> shown(context);
    const QPointer<AppState> state(&AppScope::read(context));
    std::optional<TwoFactorSetup> setup = std::move(resume);
    if (!setup) {
        std::optional<QString> refusal;
        try {
            setup = co_await state->accounts().beginTwoFactorSetup();
        } catch (const ApiException& error) {
            // Only an ApiException becomes a toast. Any other exception leaves through the
            // returned task, before a prompt is stored or a sheet opened.
            refusal = error.message();
        }
        if (refusal) {
            if (shown) Toast::show(shown, *refusal, ToastOptions::failure());
            co_return;
        }
    }
    // The window may have gone while the request ran; leaving here also means that no pending
    // prompt is written for a sheet nobody will see.
    if (!shown) co_return;

    PendingPrompt prompt{.kind = QStringLiteral("totp_setup"), .issuedAt = Clock::current().now()};
    prompt.totpSecret = setup->secret();
    prompt.totpUrl = setup->otpauthUrl();
    // Not awaited, so the sheet does not wait for the store. The prompt carries the secret and the
    // URL, not just its kind, so that the same key can be shown again.
    detach(PendingPromptStore::instance().write(std::move(prompt)), setupArea);

    const TwoFactorSetupSheet::Enable enable = [state](QString code) -> QCoro::Task<> {
        // Checked on each submitted code, since the state may go while the sheet is open.
        if (!state) throw StateDisposed();
        co_await state->accounts().enableTwoFactor(std::move(code));
    };
    const TwoFactorSetup record = *setup;
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [record, enable](QWidget* scope) {
        return new TwoFactorSetupSheet(record, enable, scope);
    };
    co_await showAppSheet(shown, build);
    // Runs after a successful code and after a dismissal alike. If the process ends while the
    // sheet is open this is not reached, and the stored prompt is left in place.
    detach(PendingPromptStore::instance().clear(), setupArea);
}
