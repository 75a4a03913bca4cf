#pragma once

#include <QList>
#include <QWidget>

// Settings rows in one bordered box that clips them to its rounded shape, a hairline between
// every two of them, 14 pixels of space after it. The lines start under the labels (44 in)
// when every row but a final "View all" carries an icon, else 16 in.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 16;
    static constexpr int gapAfter = 14;

    explicit SettingsGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);

    static int dividerInset(const QList<QWidget*>& rows);
    int dividerCount() const { return dividers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* rows_;
    int dividers_ = 0;
};
