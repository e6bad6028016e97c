#include "app/Commands.h"

#include "mail/clsMail.h"

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    c.newMailRun = &newMailRun;
    return c;
}
