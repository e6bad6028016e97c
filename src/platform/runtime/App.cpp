/*
 * Answers where the program lives and what it is called; the title is the one value that can be
 * changed at run time.
 */
#include "platform/runtime/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vb::App {

namespace {
QString &titleStore()
{
    // Built on first use, so it is ready even for code that runs during static initialization.
    static QString title = ProductName();
    return title;
}
} // namespace

QString Path()
{
    const QString home = qEnvironmentVariable("PAIRWEAVE_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    // Qt knows the executable's folder just while an application object exists.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString PathOf(const QString &fileName)
{
    return QDir(Path()).filePath(fileName);
}

QString Title() { return titleStore(); }
void setTitle(const QString &title) { titleStore() = title; }

QString ProductName() { return QStringLiteral("Pairweave"); }

QString EXEName() { return QStringLiteral("Tandrel"); }

int Major() { return PW_VERSION_MAJOR; }
int Minor() { return PW_VERSION_MINOR; }
int Revision() { return PW_VERSION_PATCH; }

} // namespace vb::App
