#pragma once
// "LanguageC.Class1": the translator the progress window creates when no work manager is at
// hand. It answers the same four methods as the work manager ("BIG5toGB"/"GBtoBig5" on
// values, "Big5ToGB"/"GBToBig5" on strings; automation names ignore case, so each pair is one
// member) with the installation's OpenCC configurations.
#include "platform/core/Dispatch.h"
#include "services/workcenter/Translator.h"

namespace automation {

inline constexpr const char* kLanguageClass = "LanguageC.Class1";

class LanguageServer : public core::DispatchObject {
 public:
  explicit LanguageServer(workcenter::TranslatorSettings settings);

 private:
  workcenter::Translator translator_;
};

void RegisterLanguageClass();

}  // namespace automation
