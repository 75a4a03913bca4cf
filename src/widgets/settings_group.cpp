#include "widgets/settings_group.h"

#include "theme/app_colors.h"
#include "widgets/hairline.h"
#include "widgets/settings_row.h"
#include "widgets/view_all_row.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

int SettingsGroup::dividerInset(const QList<QWidget*>& rows, const style::SettingsGroup& st) {
    for (QWidget* row : rows) {
        if (qobject_cast<ViewAllRow*>(row)) continue;
        auto* settings = qobject_cast<SettingsRow*>(row);
        if (!settings || !settings->hasIcon()) return st.dividerInset;
    }
    return st.iconDividerInset;
}

SettingsGroup::SettingsGroup(const QList<QWidget*>& rows, QWidget* parent, const style::SettingsGroup& st)
    : QWidget(parent), st_(st), rows_(new QWidget) {
    auto* outer = new QVBoxLayout(this);
    const int border = int(std::ceil(st.borderWidth));
    outer->setContentsMargins(border, border, border, border + st.gapAfter);
    outer->addWidget(rows_);
    rows_->installEventFilter(this);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int inset = dividerInset(rows, st);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            column->addWidget(new Hairline(inset, st.dividerInset, nullptr, *st.divider));
            ++dividers_;
        }
        column->addWidget(rows[i]);
    }
}

// The rows' hover fills stay inside the rounded border.
bool SettingsGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_ && event->type() == QEvent::Resize) {
        QPainterPath shape;
        const qreal inner = st_.radius - st_.borderWidth;
        shape.addRoundedRect(QRectF(rows_->rect()), inner, inner);
        rows_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = st_.borderWidth / 2;
    p.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(0, 0, width(), height() - st_.gapAfter).adjusted(half, half, -half, -half);
    p.drawRoundedRect(box, st_.radius - half, st_.radius - half);
}
