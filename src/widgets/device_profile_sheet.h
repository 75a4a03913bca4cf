#pragma once

#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiDeviceProfile;
class KeyedSlot;
class ProfileApplyOutcome;
class SettingsRow;
struct RozorOdive;

// The handset profiles a phone can present as, the current one checked, and "Custom label",
// which leads to the model sheet. Picking a complete profile applies it (the phone restarts);
// the sheet closes with true and the outcome is told where it was opened from.
class DeviceProfileSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString customLabel = QStringLiteral("Custom label");

    DeviceProfileSheet(QString deviceId, QWidget* opener, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void pick(const QString& profileId);

protected:

private:
    void apply(QString profileId, QString name);
    // Closes the sheet with true and tells the outcome where it was opened from.
    void showApplied(ProfileApplyOutcome outcome, const QString& name, const QString& restartError);
    void rebuild();
    QWidget* profileRows(const QList<ApiDeviceProfile>& profiles, const RozorOdive& phone, const QString& chosen);
    void custom();

    const QString deviceId_;
    QPointer<QWidget> opener_;
    bool busy_ = false;
    KeyedSlot* rows_;                   // made again when the profiles or the choice change
    QList<SettingsRow*> profileRows_;   // one per profile, in the list's order
    ScreenAction applyAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The toast of an applied profile, by its outcome; none for an unchanged phone.
struct ProfileToast {
    QString text;
    bool warning = false;
};
std::optional<ProfileToast> profileAppliedToast(int outcome, const QString& name, const QString& restartError);

// Completes with true when a profile was applied.
QCoro::Task<bool> showDeviceProfileSheet(QWidget* context, QString deviceId);
