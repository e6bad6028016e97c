#pragma once

#include <QString>
#include <QVariant>
#include <functional>

// Small shared helpers.

extern bool gbAutoDialed;

QString RepeatString(const QString &text, qint16 count);
bool IsValidEmail(const QString &text);
bool HasURLScheme(const QString &text);
QVariant NullToDefault(const QVariant &value, const QVariant &replacement);
QString FormatFileSize(qint32 bytes);
QString WrapText(const QString &text, qint16 width);

// Hands over to the instance that is already running: it has been asked to
// bring its main window forward, and this one ends at once.
void ActivatePrevInstance();

// Closes every loaded window but the main window and the backup dialog,
// each through its normal close. False when one of them refused to close
// (and so is still loaded).
bool UnloadOtherForms();

// True when an Internet connection exists. There is no dial-up here: with no
// connection the answer is no and gbAutoDialed stays as it is.
bool EnsureInternetConnection();
// Free bytes on the disk that holds the given folder, at most 2147483647;
// -1 (after a warning) when it cannot be told.
qint32 DiskFreeBytes(const QString &drive);
// The same without the 32-bit bound, for sizes past 2 GB.
qint64 DiskFreeBytes64(const QString &drive);
// For tests: replaces the question to the system (nullptr puts it back).
void setDiskFreeProbe(std::function<qint64(const QString &folder)> probe);
// Opens a web page or a local file in the default browser.
void OpenWebBrowser(const QString &URL);
