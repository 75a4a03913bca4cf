#pragma once

#include <QString>

// Where this installation keeps its files.
namespace Host {

// The per-user folder "RozorOdive". Reading it neither creates nor checks the folder.
QString appData();

// Creates the app-data folder (owner-only) when missing; false when it cannot.
// Every writer of the folder goes through here.
bool ensureAppData();

// A file inside the app-data folder; empty when there is no such folder.
QString appDataFile(const QString& name);

// Tests keep their files in a temporary folder; empty restores the real one.
void setAppDataForTests(const QString& folder);

}  // namespace Host
