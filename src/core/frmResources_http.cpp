// Handlers of the HTTP control's events on an engine's copy of the
// resources window: they report to the owning page-fetch engine.
#include "core/EngineState.h"
#include "core/frmResources.h"

namespace {
HttpEngineState *owner(QObject *parent) { return dynamic_cast<HttpEngineState *>(parent); }
} // namespace

void frmResources::HTTPControl_Connected()
{
    if (auto *e = owner(Parent())) {
        e->HTTPServerActive = true;
        e->SocketOpen = true;
    }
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
    if (auto *e = owner(Parent()))
        e->ErrNumber = code;
}
