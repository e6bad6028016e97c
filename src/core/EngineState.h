#pragma once

// What a page-fetch engine and a mail engine expose to the handlers of
// their private frmResources copy. The engine derives from the struct and
// sets itself as the copy's Parent; the handlers set these flags.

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
};
