#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

// One phone of a batch's outcome: which phone, its name as shown, and what happened to it.
struct BatchOutcomeRow {
    QString phoneId;
    QString name;
    QString text;
};

// How a batch went when something failed: the phones that failed under `failureHeading`, with
// the service's message, then those the action left out, with why. Rows are one per phone, so
// two phones of one name are both listed.
class BatchOutcomeSheet : public QWidget {
    Q_OBJECT
public:
    BatchOutcomeSheet(const QList<BatchOutcomeRow>& failures, const QString& failureHeading,
                      const QList<BatchOutcomeRow>& leftOut, const QString& title, QWidget* parent = nullptr);
};

QCoro::Task<> showBatchOutcome(QWidget* context, QList<BatchOutcomeRow> failures, QString failureHeading,
                               QList<BatchOutcomeRow> leftOut, QString title);
