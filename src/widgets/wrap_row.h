#pragma once

#include <QList>
#include <QWidget>

// Views side by side in the order given, wrapping onto further lines, `spacing` apart both ways.
// A view whose size changes in place is laid out again.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(int spacing, QWidget* parent = nullptr);

    // Views not given again are deleted.
    void setViews(const QList<QWidget*>& views);
    const QList<QWidget*>& views() const { return views_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int layOut(int width, bool apply) const;

    int spacing_;
    QList<QWidget*> views_;
};
