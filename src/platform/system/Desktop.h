#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// What the program asks of the desktop: a web page in the browser, the free
// space of a disk, the system-information program.
namespace sys {

// Opens an http, https or local file address in the user's default
// browser (never through a shell). A text without a scheme that is an
// absolute path counts as a local file. False for any other address or
// when the desktop could not open it.
bool OpenUrl(const QString &address);
// The address OpenUrl would open; invalid when it would refuse.
QUrl browsableUrl(const QString &address);
// Replaces what opens the page (tests record instead). nullptr: the desktop.
void setUrlOpener(std::function<bool(const QUrl &)> opener);

// Free bytes available to the user on the disk holding path; -1 when the
// path does not exist or the disk cannot be read.
qint64 FreeDiskSpace(const QString &path);

// The full path of a system-information program found on PATH (searched
// in the order given, or a few well-known ones); empty when there is none.
QString FindSystemInfoProgram(const QStringList &candidates = {});
// The programs FindSystemInfoProgram looks for by default.
QStringList systemInfoPrograms();
// Starts the found program detached; false when none was found or it did
// not start.
bool StartSystemInfo();

} // namespace sys
