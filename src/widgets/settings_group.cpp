#include "widgets/settings_group.h"

#include "theme/app_colors.h"
#include "widgets/hairline.h"
#include "widgets/settings_row.h"
#include "widgets/view_all_row.h"

#include <QPainter>
#include <QVBoxLayout>

int SettingsGroup::dividerInset(const QList<QWidget*>& rows) {
    for (QWidget* row : rows) {
        if (qobject_cast<ViewAllRow*>(row)) continue;
        auto* settings = qobject_cast<SettingsRow*>(row);
        if (!settings || !settings->hasIcon()) return 16;
    }
    return 44;
}

SettingsGroup::SettingsGroup(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1 + gapAfter);
    column->setSpacing(0);
    const int inset = dividerInset(rows);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            column->addWidget(new Hairline(inset, 16));
            ++dividers_;
        }
        column->addWidget(rows[i]);
    }
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(0, 0, width(), height() - gapAfter).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, radius - 0.5, radius - 0.5);
}
