#pragma once
// Traditional <-> Simplified Chinese for the work manager's translation methods: whole texts
// through OpenCC's phrase tables (so words convert as words, not character by character) in
// their Taiwan forms, with every answer kept per text, because windows ask for the same
// captions, labels and cells again and again.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/Variant.h"

namespace workcenter {

struct TranslatorSettings {
  // OpenCC configurations, by file name in OpenCC's data folder or by path.
  std::string toTraditional = "s2tw.json";
  std::string toSimplified = "tw2s.json";
};

class Translator {
 public:
  explicit Translator(TranslatorSettings settings = {});
  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // Raises EOleException when OpenCC cannot load its configuration.
  std::string ToTraditional(const std::string& text);
  std::string ToSimplified(const std::string& text);
  // A string, or an array walked element by element (nested arrays too); other values are
  // returned as they are.
  core::Variant ToTraditional(const core::Variant& value);
  core::Variant ToSimplified(const core::Variant& value);

 private:
  class Direction;
  core::Variant ConvertValue(Direction& direction, const core::Variant& value);
  std::unique_ptr<Direction> toTraditional_, toSimplified_;
};

}  // namespace workcenter
