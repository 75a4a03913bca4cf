#include "support/new_ticket_sheet.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/modal_route.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include "records/api_invoice.h"

#include <QVBoxLayout>

#include <algorithm>

QList<ApiInvoice> choosableInvoices(const QList<ApiInvoice>& loaded, SupportCategory category) {
    // Ranked by position so that ties, and every undated invoice, keep the service's order: a
    // comparison calling any undated invoice equal to every other would not be a strict weak
    // order, which std::sort may not be given.
    QList<std::pair<qsizetype, ApiInvoice>> ranked;
    for (const ApiInvoice& invoice : loaded)
        if (category != SupportCategory::refund || invoice.isRefundableTopUp()) ranked.append({ranked.size(), invoice});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        const auto first = a.second.at();
        const auto second = b.second.at();
        if (first.has_value() != second.has_value()) return first.has_value();
        if (first && *first != *second) return *first > *second;
        return a.first < b.first;
    });
    QList<ApiInvoice> out;
    for (auto& entry : ranked) out.append(std::move(entry.second));
    return out;
}

namespace {

// The first `count` characters, counted by code point so that no pair is split.
QString firstCharacters(const QString& text, qsizetype count) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

}  // namespace

QString subjectFor(const QString& givenSubject, const QString& message) {
    constexpr qsizetype subjectLimit = 200;
    constexpr qsizetype lineLimit = 80;
    constexpr qsizetype lineKept = 77;
    const QString given = givenSubject.trimmed();
    if (!given.isEmpty()) return firstCharacters(given, subjectLimit);
    for (const QString& raw : message.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (characterCount(line) <= lineLimit) return line;
        QString cut = firstCharacters(line, lineKept);
        while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
        return cut + QStringLiteral("...");
    }
    return QString();
}

NewTicketSheet::NewTicketSheet(SupportCategory category, QString deviceId, const QString& subject, QString firstLine,
                               QString invoiceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), firstLine_(std::move(firstLine)), invoiceId_(std::move(invoiceId)) {
    setAccessibleName(QStringLiteral("New conversation"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new StyledText(QStringLiteral("New conversation"), [] { return AppText::titleXs(); }, true, column));
    category_ = new StyledText(QStringLiteral("Topic: ") + category.label(),
                               [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, column);
    layout->addWidget(category_);
    subject_ = new StyledText(QStringLiteral("Subject: ") + subject, [] { return AppText::bodySm(); }, true, column);
    layout->addWidget(subject_);
    layout->addWidget(new SecondaryButton(QStringLiteral("Close"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    }, column));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

QString NewTicketSheet::categoryText() const { return category_->text(); }
QString NewTicketSheet::subjectText() const { return subject_->text(); }

QCoro::Task<std::optional<QString>> showNewTicketSheet(QWidget* context, SupportCategory category, QString deviceId,
                                                       QString subject, QString firstLine, QString invoiceId) {
    if (!context) co_return std::nullopt;
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new NewTicketSheet(category, deviceId, subject, firstLine, invoiceId, scope);
    };
    co_await showAppSheet(context, build);
    co_return std::nullopt;
}
