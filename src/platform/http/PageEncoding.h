#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace http {

// The charset parameter of a Content-Type header value, unquoted; empty
// when there is none.
QByteArray charsetOfContentType(const QString &contentType);

// The page's bytes as UTF-8, decoded by the HTML encoding sniffing rules: a
// byte-order mark first, then the charset of the Content-Type header, then
// a <meta charset> or <meta http-equiv> in the first 1,024 bytes, else
// windows-1252. UTF-8 pages, and pages in an ASCII-compatible encoding that
// hold only ASCII, come back as they are.
QByteArray pageAsUtf8(const QByteArray &body, QByteArrayView headerCharset = {});

} // namespace http
