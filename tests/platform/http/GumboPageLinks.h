#pragma once

#include "platform/http/PageLinks.h"

namespace http::reference {

// The link and image lists as a full HTML5 tree build (gumbo) sees them:
// the yardstick the extractor's own tokenizer is held to in the tests and
// the benchmark. Same contract as http::extractPageLinks.
PageLinks gumboPageLinks(const QByteArray &utf8Html, const QUrl &pageUrl, bool expand = true);

} // namespace http::reference
