#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// Statistics reports by their id.
inline QHash<QString, QJsonObject> byId(const QList<QJsonObject>& reports) {
    QHash<QString, QJsonObject> index;
    for (const QJsonObject& report : reports) index.insert(report.value(QLatin1String("id")).toString(), report);
    return index;
}
