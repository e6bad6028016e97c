#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace http {

// The link targets (<a href>, <area href>) and image sources (<img src>) of
// an HTML page in document order, duplicates kept, entities decoded and
// surrounding blanks removed. With expand on, relative addresses are made
// absolute against the page's <base href> (or pageUrl when there is none);
// absolute ones are kept as written.
struct PageLinks {
    QStringList anchors;
    QStringList images;
};

PageLinks extractPageLinks(const QByteArray &utf8Html, const QUrl &pageUrl, bool expand = true);

} // namespace http
