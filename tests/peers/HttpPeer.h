#pragma once

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The loopback web server of tests/peers/http_peer.py, serving the files of
// one folder. Stops when the object goes.
class HttpPeer {
public:
    explicit HttpPeer(const QString &root)
    {
        m_root = root;
        m_proc.setProgram(QStringLiteral("/usr/bin/python3"));
        m_proc.setArguments({testsupport::sourceDir() + QStringLiteral("/tests/peers/http_peer.py"), root});
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (m_proc.waitForStarted(5000) && m_proc.waitForReadyRead(10000))
            m_port = quint16(m_proc.readLine().trimmed().toUInt());
    }
    ~HttpPeer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
    bool ok() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // How many bytes of its /endless/<tag> page the peer had sent when it
    // saw the client close the connection; -1 while it has not. Reads what
    // the peer has printed since.
    qint64 sentBeforeClose(const QString &tag)
    {
        while (m_proc.canReadLine())
            m_said << QString::fromUtf8(m_proc.readLine().trimmed());
        const QString key = QStringLiteral("closed ") + tag + u' ';
        for (const QString &line : m_said)
            if (line.startsWith(key))
                return line.mid(key.size()).toLongLong();
        return -1;
    }
    void put(const QString &name, const QByteArray &content) const
    {
        QFile f(QDir(m_root).filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }

private:
    QProcess m_proc;
    QString m_root;
    QStringList m_said;
    quint16 m_port = 0;
};
