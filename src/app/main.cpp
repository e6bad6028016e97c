#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(vb::App::ProductName());
    QApplication::setQuitOnLastWindowClosed(false);
    const QString dataPath = QDir(vb::App::Path()).filePath(QStringLiteral("Data")) + u'/';
    if (!QFileInfo::exists(dataPath + QStringLiteral("Tandrel.mdb"))) {
        vb::MsgBox(QStringLiteral("Pairweave could not locate the database file ") + dataPath
                       + QStringLiteral("Tandrel.mdb."),
                   vb::vbCritical);
        return 0;
    }
    return 0;
}
