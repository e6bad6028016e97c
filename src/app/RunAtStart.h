#pragma once

// PW_RUN_AT_START names one command of the main window to run once the
// program has started, after which the program closes its main window and
// ends: "send" is Send E-mail, "test" is Test Links (going on past the
// test-rule check); any other name is a menu item's object name (for
// example "SitesMenuElement_1", Sites > Properties), chosen as the user
// would choose it. For driving the built program unattended (tests,
// scripted runs). Does nothing when the variable is not set; an unknown
// name closes the program without running anything.
void runAtStartIfAsked();
