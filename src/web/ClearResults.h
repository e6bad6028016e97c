#pragma once

#include <functional>

// Clears the stored test results of the current site's queued links before
// a test, in one transaction: when the clearing fails, it is rolled back
// and every result stays as it was. refreshGrid then shows the cleared
// results (or the unchanged ones).
void ClearResults(const std::function<void()> &refreshGrid = {});
