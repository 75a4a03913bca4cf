#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// A focus target that its owner hands around before the field exists: the field attaches
// itself, and anyone holding the handle can move the focus there. Named for the log.
class FocusHandle : public QObject {
    Q_OBJECT
public:
    explicit FocusHandle(QString debugLabel, QObject* parent = nullptr);

    const QString& debugLabel() const { return debugLabel_; }
    // The widget that takes the focus; the last one attached wins.
    void attach(QWidget* target);
    QWidget* target() const { return target_; }
    // Moves the focus to the target; false when there is none or it is not shown.
    bool requestFocus();
    bool hasFocus() const;

private:
    QString debugLabel_;
    QPointer<QWidget> target_;
};
