#pragma once
// A stand-in for the host's translator: the conversion methods over a handful of
// Simplified/Traditional character pairs, with a record of every call (by the name it was made
// with) and a switch that makes every call fail. Member names ignore case, so "GBtoBig5" and
// "GBToBig5" reach the same method, as they do on any automation object.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"

class FakeTranslator : public core::DispatchObject {
 public:
  FakeTranslator() {
    AddMethod("BIG5toGB", [this](core::Params& p) { return Answer(p[0], true); });
    AddMethod("GBtoBig5", [this](core::Params& p) { return Answer(p[0], false); });
  }

  core::Variant Invoke(std::string_view name, core::InvokeKind kind,
                       core::Params& params) override {
    calls.emplace_back(name);
    return DispatchObject::Invoke(name, kind, params);
  }

  // Simplified to Traditional, character by character.
  static std::string ToBig5(std::string text) { return Replace(std::move(text), false); }
  static std::string ToGB(std::string text) { return Replace(std::move(text), true); }

  std::vector<std::string> calls;  // method names, in call order
  bool failing = false;

 private:
  static const std::vector<std::pair<std::string, std::string>>& Pairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"简", "簡"}, {"体", "體"}, {"汉", "漢"}, {"国", "國"}, {"语", "語"},
        {"单", "單"}, {"据", "據"}, {"标", "標"}, {"题", "題"}, {"说", "說"},
        {"计", "計"}, {"划", "劃"}, {"货", "貨"}, {"应", "應"}, {"笔", "筆"}};
    return pairs;
  }
  static std::string Replace(std::string text, bool toGB) {
    for (const auto& [gb, big5] : Pairs()) {
      const std::string& from = toGB ? big5 : gb;
      const std::string& to = toGB ? gb : big5;
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    }
    return text;
  }
  core::Variant Answer(const core::Variant& value, bool toGB) {
    if (failing) throw core::EOleException("The translator is not available");
    if (!value.IsString()) return value;
    return Replace(value.AsString(), toGB);
  }
};
