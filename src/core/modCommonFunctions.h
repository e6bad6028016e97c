#pragma once

#include <QString>
#include <QVariant>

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
// each through its normal close.
void UnloadOtherForms();

// True when an Internet connection exists. There is no dial-up here: with no
// connection the answer is no and gbAutoDialed stays as it is.
bool EnsureInternetConnection();
// Free bytes on the disk that holds the given folder, at most 2147483647;
// -1 (after a warning) when it cannot be told.
qint32 DiskFreeBytes(const QString &drive);
// Opens a web page or a local file in the default browser.
void OpenWebBrowser(const QString &URL);
