#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

class Accounts;
class Router;
class StandinClock;
struct Request;
struct Seed;
struct StandinSettings;

// The account's invoices and top-up receipts, newest first, each with a small PDF.
//
// Seed: "invoices" {account id: [invoice as the service sends it, "at_days_ago" in place of
// "at", or neither for one without a date]}. Without the key the demo account gets a spread
// over several months. The setting "invoice_pdfs_missing" makes the PDF route answer as a
// service that has none yet (501 "not_implemented").
class Invoices {
public:
    Invoices(StandinClock& clock, const StandinSettings& settings) : clock_(clock), settings_(settings) {}

    void load(const Seed& seed, const Accounts& accounts);
    void addRoutes(Router& router);
    // "/__standin/invoices" {"account" (id or e-mail), "invoices"}: replaces the account's
    // invoices until the next reset, "at_days_ago" resolved as in the seed.
    void addControlRoutes(Router& router, const Accounts& accounts);
    // A receipt issued now goes first.
    void add(const QString& accountId, const QJsonObject& invoice);
    bool has(const QString& accountId, const QString& invoiceId) const;

    // The demo account's invoices, "at_days_ago" still unresolved.
    static QJsonArray demoInvoices();
    // A one-page PDF naming the invoice: small, but one a reader opens.
    static QByteArray pdfOf(const QJsonObject& invoice);

private:
    QJsonArray resolved(const QJsonArray& invoices) const;
    Reply list(const Request& request) const;
    Reply pdf(const Request& request) const;

    StandinClock& clock_;
    const StandinSettings& settings_;
    QHash<QString, QJsonArray> invoices_;   // account id → invoices, newest first
};
