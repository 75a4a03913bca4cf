#pragma once

#include <QPointer>
#include <QWidget>

// A line with a label at the start and a control at the end. The label keeps the line only
// while, after the control and a 20 px gap, its natural width (or 140 px for long labels)
// remains; otherwise the control moves 10 px under the label, flush with the start.
class LabelAndControl : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal gap = 20;
    static constexpr qreal stackGap = 10;
    static constexpr qreal longLabel = 140;

    LabelAndControl(QWidget* label, QWidget* control, QWidget* parent = nullptr);

    QWidget* label() const { return label_; }
    QWidget* control() const { return control_; }

    static bool stacks(qreal available, qreal controlNatural, qreal labelNatural);
    bool isStacked() const { return stacks(width(), naturalWidth(control_), naturalWidth(label_)); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    static qreal naturalWidth(const QWidget* child);
    static qreal heightAt(const QWidget* child, qreal width);
    qreal controlWidth(qreal available) const;
    void arrange();

    QPointer<QWidget> label_;
    QPointer<QWidget> control_;
};
