#pragma once

#include "util/lifetime.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class PressScale;
class StatusDot;
class StyledText;

// "Switch phone": the account's other phones with their states; a tap closes the sheet with
// that phone's id. The list follows the state while the sheet is open.
class PhonePickerSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal pressFactor = 0.99;
    static inline const QString title = QStringLiteral("Switch phone");

    explicit PhonePickerSheet(QString currentId, QWidget* parent = nullptr);

    // The rows shown, in order.
    QList<PressScale*> rows() const;
    static QString rowLabel(const QString& name) { return QStringLiteral("Switch to ") + name; }

protected:

private:
    struct Row {
        QPointer<PressScale> press;
        StyledText* name = nullptr;
        StatusDot* dot = nullptr;
        StyledText* status = nullptr;
    };
    void refresh();
    PressScale* makeRow(const QString& id);

    const QString currentId_;
    QStringList shownIds_;
    QHash<QString, Row> rows_;
    QVBoxLayout* list_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the sheet over `context`: the chosen phone's id, or none when it closed without one.
QCoro::Task<std::optional<QString>> pickOtherPhone(QWidget* context, QString currentId);
