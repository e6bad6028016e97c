#pragma once

// With PW_EXIT_AFTER_START set: prints "started <ms since the process
// started> <resident kB>" once the main window has loaded, then quits.
void reportStartAndQuit();
