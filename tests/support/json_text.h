#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

// A JSON object written compactly in a test: json(R"({"a": 1})").
inline QJsonObject json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) qFatal("bad test JSON: %s", text);
    return document.object();
}
