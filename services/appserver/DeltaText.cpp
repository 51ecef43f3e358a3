#include "services/appserver/DeltaText.h"

#include "platform/text/CodePage.h"

namespace appserver {

std::optional<std::string> UnreadableText(std::string_view field, std::string_view value) {
  if (text::IsValidUtf8(value)) return std::nullopt;
  return "字段 " + std::string(field) + " 的内容不是有效的文字 (UTF-8)";
}

}  // namespace appserver
