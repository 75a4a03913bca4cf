/*
 * Builds two views of service health from one dot-and-word widget: a fixed summary line and a list
 * by region. The list waits for its first show, then registers refresh() for session and catalogue
 * changes. Each refresh condenses the regions into one string, compares it with the string last
 * shown and replaces the group of rows only when the two differ.
 */
#include "support/system_status.h"

#include "models/region.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int noteGap = 12;

// A dot and its word, both in `color`, or in the secondary text colour for the summary.
QWidget* dotAndText(const QString& text, ColorRef dot, ColorRef words, QWidget* parent = nullptr) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new StatusDot(dot, SystemStatus::dotSize, true, SystemStatus::pulsePeriod), 0, Qt::AlignVCenter);
    row->addSpacing(SystemStatus::dotGap);
    // The label gets a function instead of a finished style; `words` is captured by value because
    // that function outlives this call.
    row->addWidget(new StyledText(text, [words] { return AppText::bodyXs().withColor(words); }), 0, Qt::AlignVCenter);
    holder->setAccessibleName(text);
    return holder;
}

}  // namespace

QWidget* systemStatusSummary(QWidget* parent) {
    return dotAndText(SystemStatus::normal, &AppColors::online, &AppColors::textSecondary, parent);
}

SystemStatusList::SystemStatusList(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    groupSlot_ = new QVBoxLayout;
    groupSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(groupSlot_);
    column->addSpacing(noteGap);
    column->addWidget(new StyledText(SystemStatus::note, [] { return AppText::footnote(); }, true));
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::catalogue, [this] { refresh(); });
        // Fills the list once by hand, so its first contents don't depend on a later change.
        refresh();
    });
}

void SystemStatusList::refresh() {
    const QList<Region>& regions = AppScope::read(this).catalogue().regions();
    QString shape;
    for (const Region& region : regions) shape += region.name + u'\n' + region.zone + u'\n' + QChar(region.available ? u'1' : u'0');
    // The group_ test matters for an empty catalogue: its shape is empty, just like the initial
    // shown_, and the first pass must still build a group.
    if (group_ && shape == shown_) return;
    shown_ = shape;
    QList<QWidget*> rows;
    for (const Region& region : regions) {
        const ColorRef color = region.available ? ColorRef(&AppColors::online) : ColorRef(&AppColors::textMuted);
        SettingsRow::Options options;
        options.label = region.name;
        options.status = region.zone;
        options.trailing = dotAndText(region.available ? QStringLiteral("Normal") : QStringLiteral("No servers"), color, color);
        rows << new SettingsRow(options);
    }
    // Deleting the old group also takes it out of groupSlot_, so the new one lands in the same
    // place above the note. On the first pass group_ is null and the delete does nothing.
    delete group_;
    group_ = new SettingsGroup(rows);
    groupSlot_->addWidget(group_);
}
