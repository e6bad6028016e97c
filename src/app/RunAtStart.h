#pragma once

// PW_RUN_AT_START names one command of the main window to run once the
// program has started, after which the program closes its main window and
// ends: "send" is File > Send E-mail. For driving the built program
// unattended (tests, scripted mail runs). Does nothing when the variable is
// not set; an unknown name closes the program without running anything.
void runAtStartIfAsked();
