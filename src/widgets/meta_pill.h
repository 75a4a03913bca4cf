#pragma once

#include <QWidget>

// A small grey pill holding a short text.
class MetaPill : public QWidget {
    Q_OBJECT
public:
    explicit MetaPill(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
