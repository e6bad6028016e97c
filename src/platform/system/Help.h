#pragma once

#include <QList>
#include <QString>

namespace sys {

class HelpWindow;

// Help commands, numbered as the program's callers pass them.
enum HelpCommand : int {
    cdlHelpContext = 1,      // the topic of a context number
    cdlHelpQuit = 2,         // close the help window
    cdlHelpContents = 3,     // the contents topic
    cdlHelpHelpOnHelp = 4,   // how to use the help window
    cdlHelpPartialKey = 0x105, // the search, with an optional start text
};

struct HelpRequest {
    QString helpFile;
    int command = cdlHelpContext;
    int context = 0;
    QString key;
};

// Every help request goes through one service, so that tests can see what
// was asked for instead of opening windows.
class HelpService {
public:
    virtual ~HelpService() = default;
    // False when the help file could not be read or the topic is unknown.
    virtual bool showHelp(const HelpRequest &request) = 0;
};

HelpService &helpService();
// Installs a service (nullptr puts the real one back). Not owned.
void setHelpService(HelpService *service);

// Shows help from a help file: ShowHelp(file, cdlHelpContext, 105).
bool ShowHelp(const QString &helpFile, int command, int context = 0, const QString &key = QString());

// The real service: one help window for the program, opened on first use.
// A help file that cannot be read is reported in a message box.
class WindowHelp : public HelpService {
public:
    bool showHelp(const HelpRequest &request) override;
    // The window, once a request opened it; nullptr before.
    static HelpWindow *window();
};

// A service for tests: records each request and answers true.
class RecordingHelp : public HelpService {
public:
    RecordingHelp();
    ~RecordingHelp() override;
    bool showHelp(const HelpRequest &request) override;
    const QList<HelpRequest> &requests() const { return m_requests; }

private:
    QList<HelpRequest> m_requests;
};

} // namespace sys
