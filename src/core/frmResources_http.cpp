// Handlers of the HTTP control's events on an engine's copy of the
// resources window: they report to the owning page-fetch engine. Each one
// only sets a flag; none can fail.
#include "core/EngineState.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/http/HttpControl.h"

static_assert(http::kHttpStatusBase == kHttpStatusBase, "the HTTP layer and the error texts must agree");

namespace {
HttpEngineState *owner(QObject *parent) { return dynamic_cast<HttpEngineState *>(parent); }
} // namespace

void frmResources::HTTPControl_Connected()
{
    // SocketOpen is the engine's to set, once it has seen the connection.
    if (auto *e = owner(Parent()))
        e->HTTPServerActive = true;
}

void frmResources::HTTPControl_Disconnected()
{
    if (auto *e = owner(Parent()))
        e->HTTPServerActive = false;
}

void frmResources::HTTPControl_TransferComplete()
{
    if (auto *e = owner(Parent()))
        e->GetComplete = true;
}

void frmResources::HTTPControl_SocketClosed()
{
    if (auto *e = owner(Parent()))
        e->SocketOpen = false;
}

void frmResources::HTTPControl_Error(int code, const QString &)
{
    // A code of 0 or less is no failure.
    if (code <= 0)
        return;
    if (auto *e = owner(Parent()))
        e->ErrNumber = code;
}
