#include "seed.h"

#include "reply.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace {

QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString()).toStdString());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw std::runtime_error(
            QStringLiteral("%1 is not a JSON object (%2)").arg(path, error.errorString()).toStdString());
    }
    return document.object();
}

Seed make(const QJsonObject& json) {
    Seed seed;
    seed.json = json;
    try {
        seed.settings.apply(json.value(QLatin1String("settings")).toObject());
    } catch (const Refusal& refusal) {
        throw std::runtime_error(("seed settings: " + refusal.message).toStdString());
    }
    return seed;
}

}  // namespace

Seed Seed::builtIn() { return make(readObject(QStringLiteral(":/standin/default_seed.json"))); }

Seed Seed::fromFile(const QString& path) {
    QJsonObject json = readObject(QStringLiteral(":/standin/default_seed.json"));
    const QJsonObject file = readObject(path);
    for (auto it = file.begin(); it != file.end(); ++it) json.insert(it.key(), it.value());
    return make(json);
}
