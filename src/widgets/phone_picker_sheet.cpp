#include "widgets/phone_picker_sheet.h"

#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int pickerTitleInset = 4;
constexpr int pickerTitleGap = 10;
constexpr int pickerRowInsetX = 4;
constexpr int pickerRowInsetY = 12;
constexpr int pickerIconSize = 18;
constexpr int pickerIconGap = 12;
constexpr qreal pickerDotSize = 7;
constexpr int pickerDotGap = 6;

}  // namespace

PhonePickerSheet::PhonePickerSheet(QString currentId, QWidget* parent) : QWidget(parent), currentId_(std::move(currentId)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new StyledText(title, [] { return AppText::headingSm(); });
    heading->setContentsMargins(pickerTitleInset, pickerTitleInset, pickerTitleInset, 0);
    layout->addWidget(heading);
    layout->addSpacing(pickerTitleGap);
    auto* rows = new QWidget;
    list_ = new QVBoxLayout(rows);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    // A long account's list scrolls under the title once the sheet reaches the window's height.
    layout->addWidget(new FitScroll(rows), 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { refresh(); });
        refresh();
    });
}

QList<PressScale*> PhonePickerSheet::rows() const {
    QList<PressScale*> shown;
    for (const QString& id : shownIds_) {
        if (const auto row = rows_.value(id); row.press) shown << row.press;
    }
    return shown;
}

PressScale* PhonePickerSheet::makeRow(const QString& id) {
    auto* press = new PressScale(pressFactor);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(pickerRowInsetX, pickerRowInsetY, pickerRowInsetX, pickerRowInsetY);
    line->setSpacing(0);
    line->addWidget(new AppIcon(AppIcons::phone, pickerIconSize, &AppColors::textSecondary), 0, Qt::AlignVCenter);
    line->addSpacing(pickerIconGap);
    Row row;
    row.press = press;
    row.name = new StyledText(QString(), [] { return AppText::label(); });
    row.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(row.name, 1, Qt::AlignVCenter);
    row.dot = new StatusDot(&AppColors::offline, pickerDotSize);
    line->addWidget(row.dot, 0, Qt::AlignVCenter);
    line->addSpacing(pickerDotGap);
    row.status = new StyledText(QString(), [] { return AppText::caption(); });
    line->addWidget(row.status, 0, Qt::AlignVCenter);
    press->setContent(content);
    press->setTabStop(true);
    press->setTapAction(life_.guard([this, id] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(id);
    }));
    rows_.insert(id, row);
    return press;
}

void PhonePickerSheet::refresh() {
    const QList<RozorOdive>& devices = AppScope::read(this).phones().devices();
    QStringList ids;
    for (const RozorOdive& phone : devices) {
        if (phone.id != currentId_) ids << phone.id;
    }
    if (ids != shownIds_) {
        while (QLayoutItem* item = list_->takeAt(0)) delete item;
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (!ids.contains(it.key())) {
                if (it->press) it->press->deleteLater();
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        for (const QString& id : ids) list_->addWidget(rows_.contains(id) ? rows_.value(id).press.data() : makeRow(id));
        shownIds_ = ids;
    }
    for (const RozorOdive& phone : devices) {
        const auto found = rows_.find(phone.id);
        if (found == rows_.end() || !found->press) continue;
        found->name->setText(phone.name);
        found->dot->setColor(QColor::fromRgba(phone.status.color()));
        found->status->setText(phone.status.label());
        found->press->setSemanticLabel(rowLabel(phone.name));
        found->press->setAccessibleName(rowLabel(phone.name));
    }
}

QCoro::Task<std::optional<QString>> pickOtherPhone(QWidget* context, QString currentId) {
    const QVariant chosen =
        co_await showAppSheet(context, [currentId](QWidget* scope) { return new PhonePickerSheet(currentId, scope); });
    if (!chosen.isValid() || chosen.toString().isEmpty()) co_return std::nullopt;
    co_return chosen.toString();
}
