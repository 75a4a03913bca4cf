#include "widgets/settings_group.h"

#include "theme/app_colors.h"
#include "widgets/hairline.h"
#include "widgets/settings_row.h"
#include "widgets/view_all_row.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

int SettingsGroup::dividerInset(const QList<QWidget*>& rows) {
    for (QWidget* row : rows) {
        if (qobject_cast<ViewAllRow*>(row)) continue;
        auto* settings = qobject_cast<SettingsRow*>(row);
        if (!settings || !settings->hasIcon()) return 16;
    }
    return 44;
}

SettingsGroup::SettingsGroup(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent), rows_(new QWidget) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1 + gapAfter);
    outer->addWidget(rows_);
    rows_->installEventFilter(this);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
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

// The rows' hover fills stay inside the rounded border.
bool SettingsGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_ && event->type() == QEvent::Resize) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rows_->rect()), radius - 1, radius - 1);
        rows_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(0, 0, width(), height() - gapAfter).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, radius - 0.5, radius - 0.5);
}
