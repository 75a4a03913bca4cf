#include "account/approve_sign_in_screen.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/page_name.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal approveColumnWidth = 520;
constexpr int approveMargin = 24;
constexpr int approveGap = 16;
constexpr int approveLoadingHeight = 200;
constexpr qreal approveCodeSize = 28;
constexpr qreal approveCodeSpacing = 3;
constexpr qreal approveCodeLine = 36;
constexpr qreal approveIconSize = 14;
const QString approveArea = QStringLiteral("approve-sign-in");

// What a request whose status is "expired" reads as.
const ApiException& expiredRequest() {
    static const ApiException expired(QStringLiteral("request_expired"), QString(), false, 410);
    return expired;
}

QWidget* iconLine(const IconSpec& icon, const QString& text) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new AppIcon(icon, approveIconSize, &AppColors::textMuted), 0, Qt::AlignVCenter);
    row->addWidget(new StyledText(text, [] { return AppText::bodySm().withColor(AppColors::textSecondary()); }, true), 1);
    return line;
}

AppCard* card(QWidget* child) {
    AppCard::Options options;
    options.padding = QMargins(18, 18, 18, 18);
    options.face = ColorRef(&AppColors::surface1);
    options.border = ColorRef(&AppColors::border);
    return new AppCard(child, options);
}

}  // namespace

QString ApproveSignInScreen::explain(const ApiException& error) {
    if (error.isRouteMissing()) return QStringLiteral("Signing in on a computer isn't available yet.");
    if (error.isRequestExpired())
        return QStringLiteral("This code has expired. Show a new one on the computer and scan it again.");
    if (error.isAlreadyAnswered()) return QStringLiteral("This sign-in was already answered.");
    if (error.isInvalidUserCode()) return QStringLiteral("The code didn't match. Scan the code on the computer again.");
    if (error.isNotFound() || error.isMissing())
        return QStringLiteral("That sign-in request doesn't exist. Scan the code again.");
    return error.message();
}

ApproveSignInScreen::ApproveSignInScreen(QString requestId, QWidget* parent)
    : QWidget(parent), requestId_(std::move(requestId)), loadAction_(approveArea), answerAction_(approveArea) {
    setAccessibleName(QStringLiteral("Sign in on a computer"));
    setAutoFillBackground(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(approveMargin, approveMargin, approveMargin, approveMargin);
    layout->setSpacing(approveGap);
    ScreenHeader::Options header;
    header.title = QStringLiteral("Sign in on a computer");
    header.onBack = [this] { close(); };
    header_ = new ScreenHeader(header);
    layout->addWidget(header_);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bodyLayout_);
    layout->addStretch(1);
    auto* scroll = scrollingColumn(approveColumnWidth, page, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageName(scroll));
    rebuild();
    AppScope::onFirstShow(this, [this] {
        // The header paints; the screen itself is covered by its column.
        afterNextFrame(header_, life_.guard([this] { load(); }));
    });
}

void ApproveSignInScreen::close() {
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->top() == this) navigator->pop();
}

void ApproveSignInScreen::load() {
    loadAction_.start([this] { return AppScope::read(this).signInArea().deviceLoginRequest(requestId_); },
                      [this](ApiDeviceLoginRequest request) {
                          request_ = request;
                          if (!request.isPending()) {
                              problem_ = request.status() == u"expired" ? explain(expiredRequest())
                                                                        : QStringLiteral("This sign-in was already answered.");
                          }
                          rebuild();
                      },
                      [this](const ActionFailure& failure) {
                          problem_ = failure.refusal ? explain(*failure.refusal) : failure.message;
                          rebuild();
                      });
}

void ApproveSignInScreen::answer(bool approve) {
    if (!request_ || pending_ || problem_) return;
    pending_ = approve;
    rebuild();
    answerAction_.start(
        [this, approve, code = request_->userCode()] {
            SignInArea& area = AppScope::read(this).signInArea();
            return approve ? area.approveDeviceLogin(requestId_, code) : area.denyDeviceLogin(requestId_);
        },
        [this, approve] {
            if (approve) {
                Toast::Options options;
                options.icon = &AppIcons::check;
                options.accent = ColorRef(&AppColors::online);
                Toast::show(this, QStringLiteral("The computer is signing in"), options);
            } else {
                Toast::Options options;
                options.icon = &AppIcons::close;
                options.accent = ColorRef(&AppColors::textMuted);
                Toast::show(this, QStringLiteral("Sign-in refused"), options);
            }
            close();
        },
        [this](const ActionFailure& failure) {
            pending_.reset();
            problem_ = failure.refusal ? explain(*failure.refusal) : failure.message;
            rebuild();
        });
}

void ApproveSignInScreen::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    approve_ = nullptr;
    refuse_ = nullptr;
    QWidget* body = nullptr;
    if (problem_) {
        body = problemView();
    } else if (!request_) {
        body = new QWidget;
        body->setFixedHeight(approveLoadingHeight);
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(new Spinner(22), 0, Qt::AlignCenter);
    } else {
        body = requestView();
    }
    body_ = body;
    bodyLayout_->addWidget(body);
}

QWidget* ApproveSignInScreen::problemView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(approveGap);
    layout->addWidget(new IconBadge(AppIcons::exclaim, [] { return AppColors::warning(); }), 0, Qt::AlignHCenter);
    auto* text = new StyledText(*problem_, [] { return AppText::body(); }, true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addWidget(new SecondaryButton(QStringLiteral("Close"), [this] { close(); }), 0, Qt::AlignHCenter);
    return view;
}

QWidget* ApproveSignInScreen::requestView() {
    const ApiDeviceLoginRequest& request = *request_;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(approveGap);
    layout->addWidget(new StyledText(QStringLiteral("A computer is asking to sign in to your account."),
                                     [] { return AppText::body(); }, true));

    auto* who = new QWidget;
    auto* whoLayout = new QVBoxLayout(who);
    whoLayout->setContentsMargins(0, 0, 0, 0);
    whoLayout->setSpacing(6);
    const QString name = request.clientName().trimmed();
    whoLayout->addWidget(new StyledText(name.isEmpty() ? QStringLiteral("A computer") : name,
                                        [] { return AppText::labelLg(); }, true));
    QStringList platform;
    if (!request.platformLabel().isEmpty()) platform << request.platformLabel();
    if (!request.clientVersion().isEmpty()) platform << request.clientVersion();
    if (!platform.isEmpty()) {
        whoLayout->addWidget(new StyledText(platform.join(QStringLiteral(" · ")),
                                            [] { return AppText::bodySm().withColor(AppColors::textSecondary()); }, true));
    }
    QStringList place;
    if (!request.location().isEmpty()) place << request.location();
    if (!request.ip().isEmpty()) place << request.ip();
    if (!place.isEmpty()) whoLayout->addWidget(iconLine(AppIcons::flag, place.join(QStringLiteral(" · "))));
    if (const std::optional<QDateTime> asked = request.requestedAt())
        whoLayout->addWidget(iconLine(AppIcons::clock, QStringLiteral("Asked ") + Fmt::since(*asked)));
    layout->addWidget(card(who));

    auto* code = new QWidget;
    auto* codeLayout = new QVBoxLayout(code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(8);
    codeLayout->addWidget(new StyledText(QStringLiteral("Code on the computer"),
                                         [] { return AppText::label().withColor(AppColors::textSecondary()); }));
    auto* digits = new StyledText(request.userCode(), [] {
        return AppText::monoStyle(700, approveCodeSize, approveCodeLine, &AppColors::textPrimary, approveCodeSpacing);
    });
    digits->setAccessibleName(QStringLiteral("Code on the computer, ") + request.userCode());
    codeLayout->addWidget(digits);
    codeLayout->addWidget(new StyledText(QStringLiteral("Approve only if it matches the code on the computer."),
                                         [] { return AppText::caption().withColor(AppColors::textMuted()); }, true));
    layout->addWidget(card(code));

    layout->addWidget(new StyledText(QStringLiteral("That computer gets full access to your account until you sign it out "
                                                    "under Where you're signed in."),
                                     [] { return AppText::bodySm().withColor(AppColors::warning()); }, true));
    approve_ = new PrimaryButton(pending_ == true ? QStringLiteral("Approving…") : QStringLiteral("Approve"),
                                 [this] { answer(true); });
    approve_->setEnabled(!pending_);
    layout->addWidget(approve_);
    refuse_ = new SecondaryButton(pending_ == false ? QStringLiteral("Refusing…") : QStringLiteral("Refuse"),
                                  [this] { answer(false); });
    refuse_->setFullWidth(true);
    layout->addWidget(refuse_);
    return view;
}
