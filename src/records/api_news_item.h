#pragma once

#include "records/api_record.h"

// A news post, or a live incident of the incidents listing.
class ApiNewsItem : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString slug() const;   // the post's address part on the web site
    QString kind() const;
    QString title() const;
    std::optional<QString> summary() const;
    std::optional<QString> state() const;   // an incident's; readers drop "resolved" ones
    std::optional<QString> severity() const;
    std::optional<QDateTime> publishedAt() const;
    std::optional<QDateTime> startedAt() const;
    // The picture for each theme; none unless both are given. A path beginning with "/" is
    // on the product web site.
    std::optional<QString> thumbnailLight() const;
    std::optional<QString> thumbnailDark() const;

private:
    std::optional<QString> thumb(bool dark) const;
};
