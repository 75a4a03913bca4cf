#include "signin/google_browser_sheet.h"

#include "auth/google_auth.h"
#include "auth/google_browser_sign_in.h"
#include "desktop/window_channel.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/modal_route.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int browserSheetGap = 12;
constexpr int browserSpinnerSize = 16;
constexpr int browserRowGap = 10;

// Shows the sheet until it closes, for whatever reason, and then ends the sign-in (nothing
// happens when it is done already).
QCoro::Task<> showBrowserSheet(QWidget* context, std::shared_ptr<GoogleBrowserSignIn> signIn) {
    co_await showAppSheet(context, [signIn](QWidget* scope) { return new GoogleBrowserSheet(signIn, scope); });
    signIn->cancel();
}

}  // namespace

GoogleBrowserSheet::GoogleBrowserSheet(std::shared_ptr<GoogleBrowserSignIn> signIn, QWidget* parent)
    : QWidget(parent), signIn_(std::move(signIn)) {
    setAccessibleName(QStringLiteral("Continue in your browser"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(browserSheetGap);
    layout->addWidget(new StyledText(QStringLiteral("Continue in your browser"), [] { return AppText::titleXs(); }));
    layout->addWidget(new StyledText(
        QStringLiteral("Choose your Google account in the browser tab that just opened. This closes by itself once you are signed in."),
        [] { return AppText::body().withColor(AppColors::textMuted()); }, true));

    auto* waiting = new QWidget(column);
    auto* row = new QHBoxLayout(waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(browserRowGap);
    row->addWidget(new Spinner(browserSpinnerSize, &AppColors::accent, std::nullopt, waiting));
    row->addWidget(new StyledText(QStringLiteral("Waiting for Google"), [] { return AppText::label(); }, false, waiting), 1);
    const std::weak_ptr<GoogleBrowserSignIn> weak = signIn_;
    row->addWidget(new AppTextButton(QStringLiteral("Open the page again"), [weak] {
        if (const auto held = weak.lock()) detach(held->openAgain(), QStringLiteral("sign-in[google]"));
    }, waiting));
    layout->addWidget(waiting);
    layout->addWidget(new AppTextButton(QStringLiteral("Cancel"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    }, column), 0, Qt::AlignRight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));

    connect(signIn_.get(), &GoogleBrowserSignIn::finished, this, [this] {
        ModalRoute* route = ModalRoute::of(this);
        if (route && route->isTop()) route->close();
    });
}

QCoro::Task<std::optional<QString>> googleIdToken(QWidget* context) {
    const std::shared_ptr<GoogleBrowserSignIn> signIn = GoogleAuth::startInBrowser();
    // A sign-in that ended at once (no browser, no port) needs no sheet.
    std::optional<QCoro::Task<>> sheet;
    if (!signIn->done()) sheet.emplace(showBrowserSheet(context, signIn));
    std::optional<QString> idToken;
    std::exception_ptr failure;
    try {
        idToken = co_await signIn->result();
    } catch (...) {
        failure = std::current_exception();
    }
    if (sheet) co_await std::move(*sheet);
    if (!signIn->cancelledByUser()) co_await WindowChannel::activate();
    if (failure) std::rethrow_exception(failure);
    co_return idToken;
}
