#pragma once

#include <QWidget>

class QVariantAnimation;

// The thin line across the top of the list while a change runs: a stripe sliding along it.
class FileBusyLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 2;
    static constexpr int periodMs = 1200;

    explicit FileBusyLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* slide_;
};
