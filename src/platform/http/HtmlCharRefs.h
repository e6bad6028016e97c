#pragma once

#include <string>

namespace http::detail {

// An attribute value as the tokenizer hands it over: character references
// decoded with the rules for attributes, CR LF and lone CR read as LF, NUL
// as U+FFFD.
std::string decodeAttributeValue(const char *p, const char *e);

} // namespace http::detail
