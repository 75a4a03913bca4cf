#pragma once

// Shared by the two test entry points: marks the process as under test and keeps its
// files in a temporary app-data folder, so no test touches the real one.
int runAllTests();
