#include "app/Commands.h"

#include "records/frmCategories.h"

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    c.categories = [](QWidget *owner) { frmCategories::showModal(owner); };
    return c;
}
