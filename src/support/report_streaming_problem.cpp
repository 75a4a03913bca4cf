#include "support/report_streaming_problem.h"

#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

constexpr int reportTitleGap = 8;

QWidget* reportPlaceholderSheet(bool withPicture, QWidget* scope) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Report a streaming problem"), [] { return AppText::headingSm(); }));
    layout->addSpacing(reportTitleGap);
    const QString body = withPicture
                             ? QStringLiteral("Support conversations open here soon, with this phone's screen attached.")
                             : QStringLiteral("Support conversations open here soon.");
    layout->addWidget(new StyledText(body, [] { return AppText::bodySm(); }, true));
    auto* sheet = new QWidget(scope);
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), sheet));
    sheet->setAccessibleName(QStringLiteral("Report a streaming problem"));
    return sheet;
}

}  // namespace

QCoro::Task<> reportStreamingProblem(QWidget* context, QString, std::optional<QByteArray> picture) {
    const bool withPicture = picture.has_value() && !picture->isEmpty();
    co_await showAppSheet(context, [withPicture](QWidget* scope) { return reportPlaceholderSheet(withPicture, scope); });
}
