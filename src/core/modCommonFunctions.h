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
