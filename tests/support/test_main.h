#pragma once

// Shared by the two test entry points: keeps the process's files in a temporary app-data
// folder, so no test touches the real one.
int runAllTests();
