/*
 * Reads one legal document's entry, letting the key stand in for a missing title.
 */
#include "records/api_legal_document.h"

using namespace Qt::Literals::StringLiterals;

QString ApiLegalDocument::key() const { return text("key"_L1); }
QString ApiLegalDocument::title() const { return text(firstPresent({"title"_L1, "key"_L1})); }
QString ApiLegalDocument::url() const { return text("url"_L1); }
