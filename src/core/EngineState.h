#pragma once

// What a page-fetch engine and a mail engine expose to the handlers of
// their private frmResources copy. The engine derives from the struct and
// sets itself as the copy's Parent; the handlers set these flags.

#include <QString>

struct HttpEngineState {
    virtual ~HttpEngineState() = default;
    bool HTTPServerActive = false;
    bool GetComplete = false;
    bool SocketOpen = false;
    int ErrNumber = 0;
};

struct MailEngineState {
    virtual ~MailEngineState() = default;
    int ErrNumber = 0;
    bool SocketOpen = false;
    bool EncodeComplete = false;
    // The encoder has reported, successfully or not, so a failed encoding
    // ends the wait at once.
    bool EncodeFinished = false;
    // The SMTP control's description of the last error (the server's reply
    // text for a refused command), kept for the error log.
    QString ErrDescription;
};
