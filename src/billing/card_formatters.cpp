/*
 * Rebuilds the card number and expiry texts from their digits alone at each edit, so pasted
 * separators and letters drop out and the right separators are put back in.
 */
#include "billing/card_formatters.h"

#include "models/card_brand.h"

namespace {

QString digitsOf(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out.append(c);
    return out;
}

FormattedEdit atEnd(QString text) {
    const int caret = int(text.size());
    return {std::move(text), caret};
}

}  // namespace

FormattedEdit CardNumberFormatter::formatEditUpdate(const QString&, const QString& after) {
    QString digits = digitsOf(after);
    const CardBrand brand = CardBrand::of(digits);
    digits.truncate(brand.longest());
    QString out;
    qsizetype at = 0;
    bool first = true;
    for (const int group : brand.groups()) {
        if (at >= digits.size()) break;
        if (!first) out.append(u' ');
        out.append(digits.mid(at, group));
        at += group;
        first = false;
    }
    // Digits beyond the brand's last group are kept, not lost.
    if (at < digits.size()) out.append(u' ').append(digits.mid(at));
    return atEnd(out);
}

FormattedEdit ExpiryFormatter::formatEditUpdate(const QString&, const QString& after) {
    QString digits = digitsOf(after).left(4);
    // A lone "7" can only be July and becomes "07"; a lone "1" waits, as 10 to 12 may follow.
    if (digits.size() == 1 && digits[0] > u'1') digits.prepend(u'0');
    // "0527" becomes "05/27". "05" gets no slash yet, so Backspace over the slash does not bring
    // it straight back.
    if (digits.size() > 2) digits = digits.left(2) + u'/' + digits.mid(2);
    return atEnd(digits);
}
