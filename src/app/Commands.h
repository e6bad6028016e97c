#pragma once

#include "mainwindow/MainCommands.h"

// The main window's commands as this program has them: every layer above
// the main window fills in its own.
MainCommands programCommands();
