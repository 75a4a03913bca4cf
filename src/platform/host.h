#pragma once

#include <QString>

// Where this installation keeps its files.
namespace Host {

// The per-user folder "RozorOdive". Reading it neither creates nor checks the folder.
QString appData();

// Creates the app-data folder (owner-only) when missing; false when it cannot.
// Every writer of the folder goes through here.
bool ensureAppData();

// Creates `folder` owner-only, with any missing parents, when it is not there; false when it
// cannot. A file standing where the folder belongs is moved aside as damaged first.
bool ensureFolder(const QString& folder);

// A file inside the app-data folder; empty when there is no such folder.
QString appDataFile(const QString& name);

// Tests keep their files in a temporary folder; empty restores the real one.
void setAppDataForTests(const QString& folder);

}  // namespace Host
