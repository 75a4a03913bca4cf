#include "phones/proxy_import_screen.h"

#include "api/api_exception.h"
#include "phones/proxy_parts.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "state/proxy_import_stopped.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/app_text_field.h"
#include "widgets/bare_layout.h"
#include "widgets/fact_line.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <variant>

namespace {

const QString importArea = QStringLiteral("phones[proxy import]");
constexpr QMargins importMargins{20, 8, 20, 32};
constexpr int importGap = 14;
constexpr int importLineGap = 4;
constexpr int importMinLines = 6;
constexpr int importMaxLines = 14;

QString countOf(qsizetype n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QStringLiteral("%1 ").arg(n) + QString::fromUtf8(many);
}

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The lines of the text, as the list reader splits them.
QStringList importLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

// For each accepted entry, in order, the index of its line in importLines(): the lines that are
// neither blank, nor comments, nor rejected.
QList<int> acceptedLineIndexes(const QStringList& lines, const ProxyList& list) {
    QSet<int> rejected;
    for (const ProxyListRejection& one : list.rejected) rejected.insert(one.lineNumber);
    QList<int> indexes;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || rejected.contains(i + 1)) continue;
        indexes << i;
    }
    return indexes;
}

// The import's answer, or the failed batch that ended it, with what the batches before it did.
using ImportOutcome = std::variant<ProxyImportResult, ProxyImportStopped>;

QCoro::Task<ImportOutcome> importOrStopped(ProxiesArea& proxies, QList<ProxyParts> entries, QString scheme) {
    try {
        co_return ImportOutcome(co_await proxies.importSavedProxies(std::move(entries), std::move(scheme)));
    } catch (const ProxyImportStopped& stopped) {
        co_return ImportOutcome(stopped);
    }
}

ToastOptions refusedTone() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::info;
    return options;
}

ToastOptions importedTone() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::online);
    options.icon = &AppIcons::check;
    return options;
}

}  // namespace

ProxyImportScreen::ProxyImportScreen(QWidget* parent) : QWidget(parent), action_(importArea, {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Paste a list"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(importMargins);
    column->setSpacing(0);
    column->addWidget(new ScreenHeader({.title = QStringLiteral("Paste a list"),
                                        .subtitle = QString(),
                                        .onBack = SidePanel::back(this),
                                        .trailing = nullptr,
                                        .titleStyle = std::nullopt}));
    column->addSpacing(importGap);
    AppTextField::Options field;
    field.hint = QStringLiteral("One proxy per line:\n"
                                "socks5://user:secret@proxy.example:1080\n"
                                "proxy.example:1080:user:secret\n"
                                "proxy.example:1080");
    field.label = QStringLiteral("Proxies, one per line");
    field.onChanged = life_.guard([this](const QString&) { refresh(); });
    field.minLines = importMinLines;
    field.maxLines = importMaxLines;
    field_ = new AppTextField(field);
    column->addWidget(field_);
    column->addSpacing(importGap);
    schemeSlot_ = new KeyedSlot;
    column->addWidget(schemeSlot_);
    auto* summary = new QWidget;
    QVBoxLayout* summaryColumn = bareColumn(summary);
    summaryColumn->setSpacing(importLineGap);
    summary_ = new FactLine(QString(), AppIcons::check, &AppColors::textSecondary);
    summary_->hide();
    summaryColumn->addWidget(summary_);
    for (int i = 0; i < rejectionsShown; ++i) {
        auto* line = new StyledText(QString(), [] { return AppText::monoXs().withColor(&AppColors::warning); });
        line->hide();
        summaryColumn->addWidget(line);
        rejections_ << line;
    }
    column->addWidget(summary);
    column->addSpacing(importGap);
    notesBox_ = new ProxyErrorBox;
    column->addWidget(notesBox_);
    column->addSpacing(importGap);
    errorBox_ = new ProxyErrorBox;
    column->addWidget(errorBox_);
    column->addSpacing(importGap);
    saveButton_ = new PrimaryButton(QString(), life_.guard([this] { import(); }));
    column->addWidget(saveButton_);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(proxyPageWidth, body, this));
    refresh();
    AppScope::onFirstShow(this, [this] {
        field_->editor()->setFocus(Qt::OtherFocusReason);
    });
}

void ProxyImportScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

QString ProxyImportScreen::text() const { return field_->text(); }

bool ProxyImportScreen::stillShown() const { return Navigator::holds(this); }

QString ProxyImportScreen::lineFor(const ProxyParts& parts) {
    QString credentials;
    if (parts.username && !parts.username->isEmpty()) {
        credentials = encoded(*parts.username);
        if (parts.password && !parts.password->isEmpty()) credentials += QLatin1Char(':') + encoded(*parts.password);
        credentials += QLatin1Char('@');
    }
    const QString scheme = parts.scheme ? *parts.scheme + QStringLiteral("://") : QString();
    return scheme + credentials + parts.host + QLatin1Char(':') + QString::number(parts.port.value_or(0));
}

QString ProxyImportScreen::notesText(const QStringList& notes) {
    QString text = QStringLiteral("Not accepted, left in the box to fix:\n") + notes.mid(0, notesShown).join(QLatin1Char('\n'));
    if (notes.size() > notesShown) text += QStringLiteral("\n…and %1 more").arg(notes.size() - notesShown);
    return text;
}

void ProxyImportScreen::replaceText(const QString& text) {
    field_->setText(text);
    refresh();
}

void ProxyImportScreen::import() {
    if (action_.busy()) return;
    const QString text = field_->text();
    const ProxyList list = parseProxyList(text);
    if (list.parsed.isEmpty()) return;
    error_.reset();
    notes_.clear();
    action_.start(
        [&proxies = AppScope::read(this).proxies(), entries = list.parsed, scheme = defaultScheme_] {
            return importOrStopped(proxies, entries, scheme);
        },
        [this, text, list](const ImportOutcome& outcome) {
            if (!stillShown()) return;
            if (const auto* stop = std::get_if<ProxyImportStopped>(&outcome)) stopped(text, list, *stop);
            else imported(list, std::get<ProxyImportResult>(outcome));
        },
        [this](const ActionFailure& failure) {
            if (!stillShown()) return;
            error_ = failure.message;
            refresh();
        });
    refresh();
}

void ProxyImportScreen::imported(const ProxyList& list, const ProxyImportResult& result) {
    if (result.failed.isEmpty()) {
        SidePanel::back(this)();
        Toast::show(this, countOf(result.created.size(), "1 proxy saved", "proxies saved"), importedTone());
        return;
    }
    QStringList lines;
    QStringList notes;
    for (const ProxyImportResult::Failure& failure : result.failed) {
        if (failure.index < 0 || failure.index >= list.parsed.size()) continue;
        const ProxyParts& parts = list.parsed[failure.index];
        lines << lineFor(parts);
        notes << parts.host + QLatin1Char(':') + QString::number(parts.port.value_or(0)) + QStringLiteral(": ") + failure.message;
    }
    notes_ = notes;
    replaceText(lines.join(QLatin1Char('\n')));
    Toast::show(this, QStringLiteral("%1 saved, %2 not accepted").arg(result.created.size()).arg(result.failed.size()),
                refusedTone());
}

void ProxyImportScreen::stopped(const QString& text, const ProxyList& list, const ProxyImportStopped& stop) {
    // The batches before the failure are done: their proxies leave the box, so that the
    // next try does not make them again. Everything else stays as typed.
    const ProxyImportResult& done = stop.done();
    QSet<int> refused;
    QStringList notes;
    for (const ProxyImportResult::Failure& failure : done.failed) {
        if (failure.index < 0 || failure.index >= list.parsed.size()) continue;
        refused.insert(failure.index);
        const ProxyParts& parts = list.parsed[failure.index];
        notes << parts.host + QLatin1Char(':') + QString::number(parts.port.value_or(0)) + QStringLiteral(": ") + failure.message;
    }
    QStringList lines = importLines(text);
    const QList<int> accepted = acceptedLineIndexes(lines, list);
    QSet<int> created;
    for (int index = 0; index < std::min<qsizetype>(done.answered, accepted.size()); ++index)
        if (!refused.contains(index)) created.insert(accepted[index]);
    QStringList kept;
    for (int i = 0; i < lines.size(); ++i)
        if (!created.contains(i)) kept << lines[i];
    notes_ = notes;
    if (stop.cause()) {
        // Not the service's own refusal: its text means nothing to a user.
        qWarning().noquote() << importArea << describeException(stop.cause());
        error_ = plainFailureText();
    } else {
        error_ = stop.message();
    }
    if (!created.isEmpty()) replaceText(kept.join(QLatin1Char('\n')));
    else refresh();
}

void ProxyImportScreen::pickScheme() {
    if (action_.busy()) return;
    life_.start(pickProxyScheme(this, defaultScheme_), importArea, [this](const std::optional<QString>& chosen) {
        if (!chosen || !stillShown()) return;
        defaultScheme_ = *chosen;
        refresh();
    });
}

void ProxyImportScreen::refresh() {
    const QString text = field_->text();
    const ProxyList list = parseProxyList(text);

    // While a save runs the row takes no taps: it is made again without one.
    schemeSlot_->place(busy() ? QStringLiteral("busy") : QStringLiteral("idle"), [this] {
        SettingsRow::Options options;
        options.label = QStringLiteral("Protocol for lines without one");
        options.chevron = true;
        if (!busy()) options.onTap = life_.guard([this] { pickScheme(); });
        schemeRow_ = new SettingsRow(options);
        return new SettingsGroup({schemeRow_});
    });
    schemeRow_->setValue(proxySchemeLabel(defaultScheme_));

    const bool summed = !text.trimmed().isEmpty();
    QString line;
    if (summed) {
        line = countOf(list.parsed.size(), "1 proxy found", "proxies found");
        if (!list.rejected.isEmpty()) line += QStringLiteral(" · ") + countOf(list.rejected.size(), "1 line rejected", "lines rejected");
    }
    const bool rejected = !list.rejected.isEmpty();
    summary_->setText(line);
    summary_->setAccessibleName(line);
    summary_->setIcon(rejected ? AppIcons::info : AppIcons::check,
                      rejected ? ColorRef(&AppColors::warning) : ColorRef(&AppColors::textSecondary));
    summary_->setVisible(summed);
    for (qsizetype i = 0; i < rejections_.size(); ++i) {
        QString row;
        if (summed && i < list.rejected.size()) {
            const ProxyListRejection& one = list.rejected[i];
            row = QStringLiteral("Line %1, %2: %3").arg(one.lineNumber).arg(one.reason, one.line);
        }
        rejections_[i]->setText(row);
        rejections_[i]->setVisible(!row.isEmpty());
    }

    notesBox_->setVisible(!notes_.isEmpty());
    notesBox_->setText(notes_.isEmpty() ? QString() : notesText(notes_));
    errorBox_->setVisible(error_.has_value());
    errorBox_->setText(error_.value_or(QString()));
    const qsizetype n = list.parsed.size();
    saveButton_->setLabel(busy() ? QStringLiteral("Saving…") : n == 1 ? QStringLiteral("Save 1 proxy") : QStringLiteral("Save %1 proxies").arg(n));
    saveButton_->setEnabled(!busy() && n >= 1);
}
