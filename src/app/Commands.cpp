#include "app/Commands.h"

#include "web/clsHTTP.h"
#include "web/frmCheckTestRules.h"

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    c.newLinkTest = [] { return std::make_unique<clsHTTP>(); };
    c.checkTestRules = &frmCheckTestRules::checkTestRules;
    return c;
}
