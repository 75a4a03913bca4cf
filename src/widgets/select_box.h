#pragma once

#include "theme/select_box_style.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

// A compact 232 × 32 box showing the current choice; activating it opens the app's menu under
// it, headed by the setting's name, with the current value checked. Only a different choice
// reaches `onChanged`.
class SelectBox : public PressScale {
    Q_OBJECT
public:
    using LabelOf = std::function<QString(const QVariant&)>;
    using ChangeAction = std::function<void(const QVariant&)>;

    SelectBox(const QVariant& value, const QList<QVariant>& options, LabelOf labelOf, ChangeAction onChanged,
              const QString& name, bool enabled = true, QWidget* parent = nullptr,
              const style::SelectBox& st = style::SelectBox::standard());

    QVariant value() const { return value_; }
    void setValue(const QVariant& value);
    QString valueText() const { return labelOf_ ? labelOf_(value_) : value_.toString(); }
    QColor textColor() const;
    QString semanticLabel() const;

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    QCoro::Task<> openMenu();

    const style::SelectBox& st_;
    QVariant value_;
    QList<QVariant> options_;
    LabelOf labelOf_;
    ChangeAction onChanged_;
    QString name_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
