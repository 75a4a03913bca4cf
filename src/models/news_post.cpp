/*
 * Judges a post's severity, looking at its state first; an empty severity counts as severe.
 */
#include "models/news_post.h"

using namespace Qt::Literals::StringLiterals;

bool NewsPost::isSevere() const {
    if (state == "monitoring"_L1 || state == "resolved"_L1) return false;
    return severity != "minor"_L1;
}
