#include "app/Commands.h"

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    return c;
}
