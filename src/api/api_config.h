#pragma once

#include <QString>

#include <optional>

// Where the service is. The built-in base URL is a build setting; a phone window takes the
// one its main window uses.
class ApiConfig {
public:
    static std::optional<QString> baseUrlOverride();
    // Empty text clears the override.
    static void setBaseUrlOverride(const QString& url);

    // The override, else the built-in one, without one trailing "/". Paths ("/v1/…") are
    // appended as they are.
    static QString baseUrl();

private:
    static QString strip(QString url);
};
