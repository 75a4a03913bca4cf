/*
 * Builds and opens the sheet that reports a batch's failures and the phones it left out.
 * showBatchOutcome hands both lists to the constructor, which stacks a title, a scrolled area with
 * up to two groups of rows and a Done button inside an AppSheet. The content is fixed at
 * construction, and the awaiting caller goes on once showAppSheet completes.
 */
#include "phones/batch_outcome_sheet.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int outcomeSectionGap = 14;
constexpr int outcomeHeadingRoom = 36;   // the sheet's close button sits there
constexpr int outcomeButtonGap = 16;

// front() must not be called on an empty string, hence the check; "busy" becomes "Busy", the rest
// of the text staying as it was.
QString firstUpper(const QString& text) { return text.isEmpty() ? text : text.front().toUpper() + text.mid(1); }

SettingsGroup* outcomeGroup(const QList<BatchOutcomeRow>& rows, bool failures, QWidget* parent) {
    QList<QWidget*> made;
    for (const BatchOutcomeRow& row : rows) {
        SettingsRow::Options options;
        options.label = row.name;
        // A failure's message is shown as it came, in the error colour; a left-out reason may
        // start in lower case, so it gets its capital here.
        options.status = failures ? row.text : firstUpper(row.text);
        if (failures) options.statusColor = ColorRef(&AppColors::error);
        auto* line = new SettingsRow(options);
        line->setMinimumHeight(Density::row);
        made << line;
    }
    return new SettingsGroup(made, parent);
}

}  // namespace

BatchOutcomeSheet::BatchOutcomeSheet(const QList<BatchOutcomeRow>& failures, const QString& failureHeading,
                                     const QList<BatchOutcomeRow>& leftOut, const QString& title, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QWidget(column);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, outcomeHeadingRoom, 0);
    headingRow->addWidget(new StyledText(title, [] { return AppText::titleXs(); }, true, heading));
    layout->addWidget(heading);
    layout->addSpacing(outcomeSectionGap);

    auto* lists = new QWidget;
    auto* listLayout = new QVBoxLayout(lists);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    if (!failures.isEmpty()) {
        listLayout->addWidget(new SectionLabel(failureHeading, nullptr, std::nullopt, lists));
        listLayout->addWidget(outcomeGroup(failures, true, lists));
    }
    if (!leftOut.isEmpty()) {
        // The gap only separates two sections; with no failures, "Left out" starts at the top of
        // the lists.
        if (!failures.isEmpty()) listLayout->addSpacing(outcomeSectionGap);
        listLayout->addWidget(new SectionLabel(QStringLiteral("Left out"), nullptr, std::nullopt, lists));
        listLayout->addWidget(outcomeGroup(leftOut, false, lists));
    }
    // The lists hold the only stretch in the column, so spare height goes to them and not to the
    // heading or the button.
    layout->addWidget(new FitScroll(lists, column), 1);
    layout->addSpacing(outcomeButtonGap);
    auto* done = new PrimaryButton(QStringLiteral("Done"), [this] {
        // Outside a modal route there is nothing to close, and the press does nothing.
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    });
    done->setFullWidth(true);
    layout->addWidget(done);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

QCoro::Task<> showBatchOutcome(QWidget* context, QList<BatchOutcomeRow> failures, QString failureHeading,
                               QList<BatchOutcomeRow> leftOut, QString title) {
    // Capturing by reference works because the parameters were taken by value: they live in this
    // coroutine's frame, which lasts until the await is over.
    co_await showAppSheet(context, [&](QWidget* scope) {
        return new BatchOutcomeSheet(failures, failureHeading, leftOut, title, scope);
    });
}
