#pragma once

#include "models/rozor_odive.h"
#include "phones/devices_pane_parts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class AppState;
class QWidget;

// The action named by a menu value ("powerOn", …); none for any other text.
std::optional<BatchAction> batchActionNamed(const QString& name);

// "1 phone", "<n> phones" (0 included).
QString phonesLabel(qsizetype count);

// Which chosen phones an action takes, in the order they were given, and why it refuses the
// others. Phones no longer on the account are in neither list.
struct BatchSplit {
    QList<RozorOdive> eligible;
    QList<std::pair<RozorOdive, QString>> leftOut;   // the phone and why

    QStringList ids() const;
    bool isEmpty() const { return eligible.isEmpty(); }
    // "Left out: 2 busy, 1 shared with you.", reasons in order of first appearance; none when
    // nothing was left out.
    std::optional<QString> note() const;
};

BatchSplit batchSplit(const AppState& state, BatchAction action, const QStringList& ids);
// Why `action` does not take `phone`; none when it does.
std::optional<QString> whyNot(const AppState& state, BatchAction action, const RozorOdive& phone);

// What failed in a batch: the phone's id and the service's message, in the order of the ids.
using BatchFailures = QList<std::pair<QString, QString>>;

// Runs `operation` for every id, at most three at a time; a refusal (ApiException) is kept
// against its id and the rest go on. Any other error fails the run.
QCoro::Task<BatchFailures> runEach(QStringList ids, std::function<QCoro::Task<>(QString id)> operation);

// Run the action over the phones it takes and report how it went; true when it ran, false
// when there was nothing to do or the user declined. Restart and power off ask first.
QCoro::Task<bool> batchPowerOn(QWidget* context, QStringList ids);
QCoro::Task<bool> batchRestart(QWidget* context, QStringList ids);
QCoro::Task<bool> batchPowerOff(QWidget* context, QStringList ids);
// True only when every ownership offer was sent.
QCoro::Task<bool> batchTransfer(QWidget* context, QStringList ids);
QCoro::Task<> batchShare(QWidget* context, QStringList ids);

// Says there was nothing to do: `sentence` and the split's note.
void showNothingToDo(QWidget* context, const QString& sentence, const BatchSplit& split);
