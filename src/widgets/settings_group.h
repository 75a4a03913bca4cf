#pragma once

#include "theme/surface_styles.h"

#include <QList>
#include <QWidget>

// Settings rows in one bordered box that clips them to its rounded shape, a hairline between
// every two of them, some space after it. The lines start under the labels when every row but
// a final "View all" carries an icon.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr,
                           const style::SettingsGroup& st = style::SettingsGroup::standard());

    static int dividerInset(const QList<QWidget*>& rows,
                            const style::SettingsGroup& st = style::SettingsGroup::standard());
    int dividerCount() const { return dividers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const style::SettingsGroup& st_;
    QWidget* rows_;
    int dividers_ = 0;
};
