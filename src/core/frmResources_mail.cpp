// Handlers of the SMTP and MIME controls' events on a mail engine's copy of
// the resources window: they report to the owning mail engine.
#include "core/EngineState.h"
#include "core/frmResources.h"

namespace {
MailEngineState *owner(QObject *parent) { return dynamic_cast<MailEngineState *>(parent); }
} // namespace

void frmResources::smtp_Error(int code, const QString &)
{
    if (auto *e = owner(Parent()))
        e->ErrNumber = code;
}

void frmResources::smtp_SocketClosed()
{
    if (auto *e = owner(Parent()))
        e->SocketOpen = false;
}

void frmResources::MimeControl_EncodingStarted()
{
    if (auto *e = owner(Parent()))
        e->EncodeComplete = false;
}

void frmResources::MimeControl_EncodingFinished(bool)
{
    if (auto *e = owner(Parent()))
        e->EncodeComplete = true;
}
