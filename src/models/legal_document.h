#pragma once

#include <QString>

// A legal document of the service and its web page.
struct LegalDocument {
    QString key{};   // "terms", "refunds", "privacy", …
    QString title{};
    QString url{};

    friend bool operator==(const LegalDocument&, const LegalDocument&) = default;
};
