/*
 * Converts Chinese text in either direction through OpenCC. Translator owns one Direction per way,
 * each with its own converter and cache. Strings go straight to Convert, and variants pass through
 * ConvertValue, which descends into arrays and ends in the same Convert. A configuration is loaded
 * at the first text that is neither empty nor cached, so a bad one shows up then and not at
 * construction.
 */
#include "services/workcenter/Translator.h"

#include <opencc/opencc.h>

#include "platform/core/Exceptions.h"

namespace workcenter {

// One OpenCC converter, opened at its first use, and the answers it gave.
class Translator::Direction {
 public:
  explicit Direction(std::string config) : config_(std::move(config)) {}
  ~Direction() {
    if (handle_ != kNotOpen) opencc_close(handle_);
  }

  std::string Convert(const std::string& text) {
    if (text.empty()) return text;
    auto cached = answers_.find(text);
    if (cached != answers_.end()) return cached->second;
    char* converted = opencc_convert_utf8(Handle(), text.data(), text.size());
    if (!converted) throw core::EOleException(std::string("OpenCC: ") + opencc_error());
    // OpenCC allocated the buffer, so the text is copied out and the buffer returned through
    // OpenCC's own free function.
    std::string answer(converted);
    opencc_convert_utf8_free(converted);
    // Cleared before inserting: with 200000 answers held, the next new text empties the cache and
    // becomes its first entry.
    if (answers_.size() >= kMaxAnswers) answers_.clear();
    return answers_.emplace(text, std::move(answer)).first->second;
  }

 private:
  // Far more texts than a suite's windows hold; a run that converts endless distinct data
  // starts its cache over instead of growing without bound.
  static constexpr size_t kMaxAnswers = 200000;
  // opencc_open reports failure with this value and not with null, so it also serves as the mark
  // for a converter not yet opened.
  inline static const opencc_t kNotOpen = reinterpret_cast<opencc_t>(-1);

  opencc_t Handle() {
    if (handle_ == kNotOpen) {
      opencc_t handle = opencc_open(config_.c_str());
      if (handle == kNotOpen)
        throw core::EOleException("OpenCC cannot load " + config_ + ": " + opencc_error());
      // Stored only after success, so a failed load is tried again at the next text.
      handle_ = handle;
    }
    return handle_;
  }

  std::string config_;
  opencc_t handle_ = kNotOpen;
  std::unordered_map<std::string, std::string> answers_;
};

Translator::Translator(TranslatorSettings settings)
    : toTraditional_(std::make_unique<Direction>(settings.toTraditional)),
      toSimplified_(std::make_unique<Direction>(settings.toSimplified)) {}

// Defined here because destroying the unique_ptr members needs the complete Direction, which the
// header only declares.
Translator::~Translator() = default;

std::string Translator::ToTraditional(const std::string& text) {
  return toTraditional_->Convert(text);
}

std::string Translator::ToSimplified(const std::string& text) {
  return toSimplified_->Convert(text);
}

core::Variant Translator::ToTraditional(const core::Variant& value) {
  return ConvertValue(*toTraditional_, value);
}

core::Variant Translator::ToSimplified(const core::Variant& value) {
  return ConvertValue(*toSimplified_, value);
}

core::Variant Translator::ConvertValue(Direction& direction, const core::Variant& value) {
  if (value.IsString()) return core::Variant(direction.Convert(value.StringRef()));
  if (!value.IsArray()) return value;
  core::Variant copy = value;
  // Recurses per element: in ["a", 5, ["b"]] both texts are converted and 5 stays as it is.
  for (core::Variant& element : copy.MutableElements()) element = ConvertValue(direction, element);
  return copy;
}

}  // namespace workcenter
