#pragma once
// The common-phrase picker: the user's phrases in a list under a filter text. Typing keeps
// the phrases that contain the text; Up and Down move in the list from the filter as well;
// Enter or OK answers the phrase chosen (or the typed text when no phrase is left), Esc or
// Cancel nothing.
#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "services/workcenter/ServiceDialog.h"

namespace workcenter {

class TfrmPhrase : public TServiceDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmPhrase, TServiceDialog)
 public:
  explicit TfrmPhrase(vcl::TComponent* owner);

  void SetPhrases(std::vector<std::string> phrases);
  // After OK: the phrase; false when the user cancelled.
  bool Chosen(std::string& phrase) const;

  vcl::TPanel* pnlFilter = nullptr;
  vcl::TEdit* edFilter = nullptr;
  vcl::TListBox* lbPhrases = nullptr;

  void FormKeyDown(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void edFilterChange(vcl::TObject* sender);
  void lbPhrasesDblClick(vcl::TObject* sender);

 private:
  void ApplyFilter();
  std::vector<std::string> phrases_;
};

// Runs the picker modally over the phrases, the filter starting with the text; true with the
// chosen phrase, false when cancelled.
bool RunPhrasePicker(std::vector<std::string> phrases, const std::string& text,
                     std::string& phrase);

}  // namespace workcenter
