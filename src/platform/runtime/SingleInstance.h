#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace vb {

// Set (true) on the main window once its load has shown it; until then a
// later start never brings the main window forward.
inline constexpr char kLoadFinishedProperty[] = "pwLoadFinished";

// One running instance per user. The first start holds a lock file and
// listens on a local socket next to it (in $XDG_RUNTIME_DIR, else the
// temporary folder); a later start finds the lock taken, asks the running
// instance over the socket to bring its main window forward, and is told
// so. A lock whose holder never answers is cleared by the start that found
// it, so the start after that one runs normally.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Outcome {
        First,      // this is the only instance; it now listens
        Handed,     // a running instance answered and raises its window
        NoAnswer,   // the lock was taken but nobody answered
    };

    // key names the lock and the socket; empty: product name and user.
    explicit SingleInstance(const QString &key = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over to the holder. timeoutMs bounds the
    // wait for the running instance's answer.
    Outcome start(int timeoutMs = 3000);
    bool isFirst() const { return m_first; }
    // What the last start() found.
    Outcome outcome() const { return m_outcome; }

    // The window a request brings forward; windowToRaise by default.
    void setMainWindow(std::function<QWidget *()> provider);
    // What a running instance shows a later start: the active modal window;
    // else the main window "frmMain" once its load has finished (see
    // kLoadFinishedProperty); else the splash "frmSplash" when shown, else
    // the first visible loaded form other than an unfinished main window.
    // nullptr when there is none.
    static QWidget *windowToRaise();

    QString lockPath() const;
    QString serverName() const;
    static QString defaultKey();
    // Restores a minimised window, raises and activates it.
    static void bringForward(QWidget *w);

Q_SIGNALS:
    // A later start asked this instance to come forward (after the window
    // was brought forward).
    void raiseRequested();

private:
    Outcome startOnce(int timeoutMs);
    void onNewConnection();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<QWidget *()> m_mainWindow;
    bool m_first = false;
    Outcome m_outcome = NoAnswer;
};

// The program's earlier-instance check: true when another instance of the
// program runs (or holds the lock without answering). The first call decides;
// later calls in the same process (a restart) give the same answer.
bool PrevInstance();
// The outcome behind PrevInstance; starts the service on first use.
SingleInstance &singleInstance();

} // namespace vb
