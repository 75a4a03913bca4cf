#pragma once

#include "records/api_record.h"

// The signed-in account. A record over an empty object is valid and reads every default.
// Readers apply number, has-password, date-of-birth, age band, e-mail and name only when
// json() carries their keys.
class ApiAccount : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    std::optional<QString> id() const;
    QString email() const;
    QString name() const;   // as sent; readers trim it
    std::optional<qint64> number() const;
    bool hasPassword() const;   // true by default
    bool emailVerified() const;
    bool twofactorEnabled() const;        // authenticator codes
    bool twofactorEmailEnabled() const;   // e-mailed codes
    int passkeyCount() const;
    std::optional<QString> ageBand() const;
    bool dateOfBirthRequired() const;
    std::optional<QString> avatarEtag() const;   // none unless "avatar" is an object with an etag
};
