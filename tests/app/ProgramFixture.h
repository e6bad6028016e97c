#pragma once

// Ends the program a test started through Main(), at once and without
// questions: every window unloaded and destroyed, the database closed.
#include "core/modPairweave.h"
#include "platform/runtime/Forms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace programfixture {

inline void endProgram()
{
    gbExiting = true;
    for (QWidget *w : vb::Forms::all())
        vb::Forms::Unload(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
}

} // namespace programfixture
