/*
 * Shows a warning strip with a "Verify" link while the account's e-mail address is unconfirmed.
 * The first show event connects the banner to the app state; from then on a change to the session
 * or the accounts runs refresh, which sets the address text and shows or hides the content.
 * wanted_ carries the same answer to paintEvent, which draws the frame behind that content. The
 * link runs the shared confirmation flow, and busy_ keeps a second one from starting meanwhile.
 */
#include "signin/verify_email_banner.h"

#include "signin/verify_email.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal bannerFillAlpha = 0.1;
constexpr qreal bannerBorderAlpha = 0.35;
constexpr qreal bannerRadius = 16;
constexpr int bannerPaddingX = 14;
constexpr int bannerPaddingY = 12;
constexpr int bannerIconSize = 16;
constexpr int bannerRowGap = 10;
constexpr int bannerLineGap = 2;
constexpr int bannerAddressLines = 2;

class WarningIcon final : public QWidget {
public:
    explicit WarningIcon(QWidget* parent) : QWidget(parent) { setFixedSize(bannerIconSize, bannerIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        IconPainter::paint(painter, AppIcons::exclaim, QRectF(rect()), AppColors::warning());
    }
};

}  // namespace

// Where the code goes: footnote text on at most two lines, the second cut with an ellipsis.
class VerifyEmailBanner::AddressLine final : public QWidget {
public:
    explicit AddressLine(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // `address` lies inside `text`, which says where the code goes.
    void setText(const QString& text, const QString& address) {
        text_ = text;
        // In "A code goes to …" the address starts at 15. If it is not found, indexOf gives -1,
        // which is raised to 0: the whole text then counts as address and may be cut anywhere.
        addressStart_ = std::max<qsizetype>(0, text.indexOf(address));
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // lines() returns one or two entries, so the height is that of one or two text lines,
        // rounded up to whole pixels.
        return int(std::ceil(int(lines(width).size()) * AppText::footnote().lineHeight()));
    }
    QSize sizeHint() const override {
        const int width = int(std::ceil(AppText::footnote().advance(text_)));
        return {width, heightForWidth(width)};
    }
    // At width 0 the text is wrapped at 1 pixel, so text of more than a character or so asks for
    // both lines: the minimum height already covers the tallest case.
    QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppTextStyle style = AppText::footnote();
        const QStringList shown = lines(width());
        qreal y = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // Only the last line may lose its end, and only while that end is the address, a name
            // the user chose; the words before it wrap whole.
            const bool address = i == shown.size() - 1 && addressReached(shown, width());
            style.drawLine(painter, QRectF(0, y, width(), style.lineHeight()), shown[i], Qt::AlignLeft | Qt::AlignVCenter,
                           address ? AppTextStyle::Elision::byDesign : AppTextStyle::Elision::unexpected);
            y += style.lineHeight();
        }
    }

private:
    // Lays the text out at `width` and returns it as one or two strings. Sizing, painting and
    // addressReached all work from this list, so the measured height and the drawn lines agree.
    QStringList lines(int width) const {
        const AppTextStyle style = AppText::footnote();
        QTextLayout layout(text_, style.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList found;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's length is read, as it decides where the
            // line ends.
            line.setLineWidth(std::max(1, width));
            if (found.size() == bannerAddressLines - 1) {
                // The rest, which drawing cuts with an ellipsis.
                found << text_.mid(line.textStart());
                break;
            }
            // Trimming drops the blank at the wrap. The remainder taken above is left untrimmed,
            // because addressReached works out where it starts from its length.
            found << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // The callers count the entries and take the last one, so the list must not be empty.
        if (found.isEmpty()) found << QString();
        return found;
    }

    // Whether the last of `shown` keeps, cut with an ellipsis at `width`, everything before the
    // address: all it loses is the address's end.
    bool addressReached(const QStringList& shown, int width) const {
        const AppTextStyle style = AppText::footnote();
        const QString last = shown.constLast();
        const QString kept = style.elided(last, width);
        if (kept == last) return true;
        // The last entry runs to the end of the text, so its length gives its start. With 40
        // characters and the address at 15, a last line of 33 starts at 7; if 5 characters and the
        // ellipsis fit, 7 + 5 = 12 falls short of 15 and a word before the address would be lost.
        // With 10 characters kept, 17 reaches the address. The ellipsis is not part of the text
        // and is not counted.
        const qsizetype lastStart = text_.size() - last.size();
        const qsizetype keptChars = kept.endsWith(QChar(0x2026)) ? kept.size() - 1 : kept.size();
        return lastStart + keptChars >= addressStart_;
    }

    QString text_;
    qsizetype addressStart_ = 0;
};

VerifyEmailBanner::VerifyEmailBanner(const QString& reason, QWidget* parent)
    : QWidget(parent), reason_(reason), content_(new QWidget(this)), action_(QStringLiteral("code prompt[banner]")) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(bannerPaddingX, bannerPaddingY, bannerPaddingX, bannerPaddingY);
    row->setSpacing(bannerRowGap);
    row->addWidget(new WarningIcon(content_), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(bannerLineGap);
    title_ = new StyledText(QStringLiteral("Verify your email to %1").arg(reason),
                            [] { return AppText::labelStrong().withColor(&AppColors::warning); }, true, content_);
    column->addWidget(title_);
    address_ = new AddressLine(content_);
    column->addWidget(address_);
    row->addLayout(column, 1);
    verify_ = new AppTextButton(QStringLiteral("Verify"), [this] { verify(); },
                                content_);
    verify_->setTextStyle(AppText::chip());
    verify_->setColor(ColorRef(&AppColors::warning));
    row->addWidget(verify_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Hidden until refresh has read the account. Only the content is hidden, not the banner
    // itself: a hidden banner would get no show event and so would not begin to follow the state.
    content_->hide();
}

bool VerifyEmailBanner::event(QEvent* event) {
    // A page is often built before it is placed under the state's scope: follow the state once
    // the banner is shown there.
    if (event->type() == QEvent::Show) follow();
    return QWidget::event(event);
}

void VerifyEmailBanner::follow() {
    // A show event comes each time the page is shown again; the kept connection stops a second one
    // from being added.
    if (following_) return;
    AppState& state = AppScope::read(this);
    // The account's address and whether it is confirmed.
    following_ = connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::accounts)) refresh();
    });
    // The connection reports later changes only, so the present state is read once here.
    refresh();
}

void VerifyEmailBanner::refresh() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    wanted_ = !accounts.emailVerified();
    address_->setText(QStringLiteral("A code goes to %1.").arg(accounts.accountEmail()), accounts.accountEmail());
    content_->setVisible(wanted_);
    updateGeometry();
    // The frame is painted by the banner and not by content_, so it needs its own repaint when
    // wanted_ changes.
    update();
}

void VerifyEmailBanner::setBusy(bool busy) {
    busy_ = busy;
    // Only the label changes; the link still takes presses, and verify drops them while busy_ is
    // set.
    verify_->setLabel(busy ? QStringLiteral("Sending…") : QStringLiteral("Verify"));
}

void VerifyEmailBanner::verify() {
    if (busy_) return;
    // Set before the flow starts, so a further press finds it busy. Both outcomes below reset it.
    // The success step ignores its bool: hiding the banner is left to refresh, once the state
    // reports the address as confirmed.
    setBusy(true);
    // A flow that fails is let go of as well: the banner offers it again.
    action_.start([this] { return showVerifyEmailSheet(this, reason_); }, [this](bool) { setBusy(false); },
                  [this](const ActionFailure& failure) {
                      setBusy(false);
                      // The flow's refusal is worded by its sheet; its trace is kept here.
                      if (failure.refusal)
                          qWarning().noquote() << QStringLiteral("code prompt[banner]: failed (") +
                                                      describeException(std::make_exception_ptr(*failure.refusal)) + u')';
                  });
}

void VerifyEmailBanner::paintEvent(QPaintEvent*) {
    // Hiding content_ does not stop this widget from being painted, so without the check an empty
    // frame could remain.
    if (!wanted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor warning = AppColors::warning();
    painter.setPen(QPen(AppColors::withAlpha(warning, bannerBorderAlpha), 1));
    painter.setBrush(AppColors::withAlpha(warning, bannerFillAlpha));
    // The inset of half a pixel keeps the 1-pixel border inside the widget, and the radius follows
    // it from 16 to 15.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bannerRadius - 0.5, bannerRadius - 0.5);
}
