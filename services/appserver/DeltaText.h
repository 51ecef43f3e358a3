#pragma once
// Texts that arrive in a delta are stored and later sent to every client that reads them,
// which must be able to read them back (and write them into datapacket files). A text that
// is not valid UTF-8 (stray bytes, overlong forms, surrogates, GBK bytes sent as they are)
// is refused before it is stored.
#include <optional>
#include <string>
#include <string_view>

namespace appserver {

// The reconcile message for a field whose text is not valid UTF-8; nothing when it is.
std::optional<std::string> UnreadableText(std::string_view field, std::string_view value);

}  // namespace appserver
