/*
 * Finds the object that holds the payment switches, then reads each value from it.
 */
#include "records/api_payment_options.h"

using namespace Qt::Literals::StringLiterals;

// With no nested object the top level is used, so flat and nested answers read alike.
QJsonObject ApiPaymentOptions::options() const { return strictObject("payment_options"_L1).value_or(json()); }
bool ApiPaymentOptions::card() const { return wire::flag(options(), "card"_L1, false); }
bool ApiPaymentOptions::play() const { return wire::flag(options(), "play"_L1, false); }

std::optional<QString> ApiPaymentOptions::stripePublishableKey() const {
    return wire::nonEmptyText(options(), "stripe_publishable_key"_L1);
}
