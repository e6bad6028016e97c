// Handlers of the SMTP and MIME controls' events on a mail engine's copy of
// the resources window: they report to the owning mail engine. Errors
// inside them are ignored.
#include "core/EngineState.h"
#include "core/Trap.h"
#include "core/frmResources.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/VbError.h"

namespace {
MailEngineState *owner(QObject *parent) { return dynamic_cast<MailEngineState *>(parent); }
} // namespace

void frmResources::smtp_Error(int code, const QString &description)
{
    core::ignoreErrors([&] {
        if (code <= 0)
            return;
        if (auto *e = owner(Parent())) {
            e->ErrNumber = vb::err::ObjectErrorBase + code;
            e->ErrDescription = description;
        }
    });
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

void frmResources::MimeControl_EncodingFinished(bool ok)
{
    core::ignoreErrors([&] {
        vb::DoEvents();
        auto *e = owner(Parent());
        if (!ok)
            vb::MsgBox(QStringLiteral("An error occurred, unable to encode message."), vb::vbCritical);
        else if (e)
            e->EncodeComplete = true;
        // Looked up again: the box let events run.
        if ((e = owner(Parent())))
            e->EncodeFinished = true;
    });
}
