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
