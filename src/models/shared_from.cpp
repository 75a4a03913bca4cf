#include "models/shared_from.h"

QString SharedFrom::ownerName() const {
    const qsizetype at = ownerEmail.indexOf(QLatin1Char('@'));
    return at > 0 ? ownerEmail.left(at) : ownerEmail;
}
