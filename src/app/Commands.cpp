#include "app/Commands.h"

#include "web/modFileIO.h"

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    c.importLinks = [](QWidget *owner) { return ImportLinks(owner); };
    c.exportLinks = [](const QString &site) { return ExportLinks(site); };
    return c;
}
