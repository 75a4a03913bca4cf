/*
 * Supplies the shared parts of settings pages: the page frame, a one-of-many choice sheet, the
 * save runner and a boxed note. A choice travels as a row index: the tapped row closes the sheet's
 * route with it, and pickFromList turns the route's answer into an index or none. Saves run
 * through the page's ScreenAction, whose refusals end in a toast.
 */
#include "support/settings_page_parts.h"

#include "account/account_page.h"
#include "api/api_exception.h"
#include "state/screen_action.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int choiceTitleGap = 14;
constexpr qreal choiceCheckSize = 18;

class ChoiceListSheet final : public QWidget {
public:
    // The checked row is found by comparing indices, so a current value outside the list, such as
    // -1, leaves all rows unchecked.
    ChoiceListSheet(const QString& title, const QList<ChoiceLine>& lines, int current, QWidget* parent)
        : QWidget(parent) {
        setAccessibleName(title);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new StyledText(title, [] { return AppText::titleXs(); }, true));
        layout->addSpacing(choiceTitleGap);
        QList<QWidget*> rows;
        for (int i = 0; i < lines.size(); ++i) {
            SettingsRow::Options options;
            options.label = lines.at(i).title;
            options.status = lines.at(i).detail;
            if (i == current) options.trailing = new AppIcon(AppIcons::check, choiceCheckSize, ColorRef(&AppColors::accent));
            options.onTap = [this, i] {
                // The index becomes the route's answer, which pickFromList is waiting for. The
                // route is looked up at the tap, since the widget is not yet inside one while it
                // is being built.
                if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(i));
            };
            rows << new SettingsRow(options);
        }
        layout->addWidget(new SettingsGroup(rows));
        layout->addStretch(1);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(new FitScroll(column), AppSheet::listPadding(), this));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Wrapped text makes the height depend on the width, so the policy has to announce it for
        // parent layouts to ask.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
};

}  // namespace

SettingsPageFrame::SettingsPageFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* page = new AccountPageColumn(this);
    column_ = page->column();
    header_ = new AccountPageHeader(title, false);
    column_->addWidget(header_);
    column_->addSpacing(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

bool SettingsPageFrame::stillShown() const { return Navigator::holds(this); }

void SettingsPageFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

QCoro::Task<std::optional<int>> pickFromList(QWidget* context, QString title, QList<ChoiceLine> lines, int current) {
    // The builder takes its own copies, because lines is needed again after the wait to check the
    // answer's range.
    const AppSheetRoute::Builder build = [title, lines, current](QWidget* scope) {
        return new ChoiceListSheet(title, lines, current, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // Dismissal comes back as an invalid QVariant. This test must come before toInt, which would
    // turn it into 0, the same as a tap on the first row.
    if (!answer.isValid()) co_return std::nullopt;
    const int index = answer.toInt();
    if (index < 0 || index >= lines.size()) co_return std::nullopt;
    co_return index;
}

void toastSaveFailure(const QPointer<SettingsPageFrame>& page, const ApiException& error) {
    // The page may have been destroyed during the save, or still exist without being held by the
    // navigator; neither gets a toast.
    if (!page || !page->stillShown()) return;
    Toast::show(page, QStringLiteral("Couldn't save: ") + error.message(), ToastOptions::warning());
}

void startSave(ScreenAction& action, SettingsPageFrame* page, std::function<QCoro::Task<>()> save) {
    action.start(std::move(save), [] {}, [page](const ActionFailure& failure) {
        // Only a failure that carries a refusal has a message for the user, so other failures show
        // nothing here.
        if (failure.refusal) toastSaveFailure(page, *failure.refusal);
    });
}

SettingsNote::SettingsNote(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAccessibleName(text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->addWidget(new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
}

void SettingsNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface1());
    // The half-pixel inset puts the centre of the 1-wide pen inside the widget: the left edge is
    // drawn at 0.5 and covers 0 to 1. Without it half of the border would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
