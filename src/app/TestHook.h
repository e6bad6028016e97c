#pragma once

// With PW_TEST_LINKS_THEN_EXIT set: once the main window has loaded,
// chooses File > Test Links, continues past the test-rule check as a user
// would, and chooses File > Exit when the run has returned. For the test
// that drives the built program.
void testLinksThenExit();
