#include "platform/runtime/SingleInstance.h"

#include "platform/runtime/App.h"
#include "platform/runtime/Forms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>

#include <unistd.h>

namespace vb {

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kDone = "ok\n";

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(xdg).exists())
        return xdg;
    return QDir::tempPath();
}

bool loadFinished(const QWidget *w) { return w->property(kLoadFinishedProperty).toBool(); }
} // namespace

QWidget *SingleInstance::windowToRaise()
{
    // Whatever the first start is waiting on (a start-up error box, the
    // backup reminder, the About box) is what the user must see.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
    const QString mainName = QStringLiteral("frmMain");
    QWidget *main = Forms::byName(mainName);
    if (main && loadFinished(main))
        return main;
    // Still starting: never bring up a main window whose load has not shown
    // it, since it would come up empty.
    QWidget *splash = Forms::byName(QStringLiteral("frmSplash"));
    if (splash && splash->isVisible())
        return splash;
    for (QWidget *w : Forms::all())
        if (w->isVisible() && (w->objectName() != mainName || loadFinished(w)))
            return w;
    return nullptr;
}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent), m_key(key.isEmpty() ? defaultKey() : key), m_mainWindow(&SingleInstance::windowToRaise)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::defaultKey()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::getuid());
    QString key = App::ProductName() + u'-' + user;
    // The key becomes a file name.
    for (QChar &c : key)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u'.')
            c = u'_';
    return key;
}

QString SingleInstance::lockPath() const { return QDir(runtimeDir()).filePath(m_key + QStringLiteral(".lock")); }

QString SingleInstance::serverName() const { return QDir(runtimeDir()).filePath(m_key + QStringLiteral(".sock")); }

void SingleInstance::setMainWindow(std::function<QWidget *()> provider) { m_mainWindow = std::move(provider); }

SingleInstance::Outcome SingleInstance::start(int timeoutMs)
{
    m_outcome = startOnce(timeoutMs);
    return m_outcome;
}

SingleInstance::Outcome SingleInstance::startOnce(int timeoutMs)
{
    if (m_first)
        return First;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Age alone never makes a lock stale: a program runs for days. A lock
    // whose process has gone is recognised by QLockFile itself.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_first = true;
        QLocalServer::removeServer(serverName());
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        if (!m_server->listen(serverName()))
            qWarning("Single-instance socket not available: %s", qPrintable(m_server->errorString()));
        return First;
    }

    // Someone holds the lock. It may have taken it a moment ago and not be
    // listening yet, so keep trying to reach it until the time is up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(int(qMax<qint64>(1, timeoutMs - timer.elapsed())))) {
            socket.write(kRaise);
            socket.flush();
            QByteArray reply;
            while (!reply.contains('\n') && timer.elapsed() < timeoutMs
                   && socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
                reply += socket.readAll();
            if (reply.startsWith(kDone))
                return Handed;
            break;
        }
        QThread::msleep(50);
    }
    // Nobody answers for the lock: clear it so that the next start runs.
    m_lock->removeStaleLockFile();
    m_lock.reset();
    return NoAnswer;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            if (line == kRaise) {
                bringForward(m_mainWindow ? m_mainWindow() : nullptr);
                socket->write(kDone);
                socket->flush();
                Q_EMIT raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::bringForward(QWidget *w)
{
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!w->isVisible())
        w->show();
    w->raise();
    w->activateWindow();
}

SingleInstance &singleInstance()
{
    static SingleInstance *instance = [] {
        auto *s = new SingleInstance;
        s->start();
        return s;
    }();
    return *instance;
}

bool PrevInstance() { return !singleInstance().isFirst(); }

} // namespace vb
