#pragma once

#include "models/reset_mode.h"
#include "models/rozor_odive.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QString>
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppState;
class KeyedSlot;
class SettingsRow;

// The irreversible actions on one phone: reset, factory reset and delete, each confirmed, the
// last two by typing the phone's name. It follows the phone's record; while the account has no
// such phone it shows nothing (and stays, so that a delete it started can still finish).
class DangerGroup : public QWidget {
    Q_OBJECT
public:
    static inline const QString resetTitle = QStringLiteral("Reset device");
    static inline const QString factoryTitle = QStringLiteral("Factory reset");
    static inline const QString deleteTitle = QStringLiteral("Delete cloud phone");

    explicit DangerGroup(QString deviceId, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }

protected:

private:
    void rebuild();
    void askReset(const RozorOdive& phone, ResetMode mode);
    void reset(const RozorOdive& phone, ResetMode mode);

    const QString deviceId_;
    KeyedSlot* slot_;             // made again when a row turns on or off
    QList<SettingsRow*> rows_;   // reset, factory reset, delete
    ScreenAction resetAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Asks for and deletes a phone, then returns to the phones list with "<name> deleted". A
// refusal is told where `context` is; nothing more happens once `context` has gone.
QCoro::Task<> deletePhone(QWidget* context, AppState& state, RozorOdive phone);
