/*
 * Lets the user pick one phrase from a filtered list, or take the typed text when no phrase
 * matches. The full list stays in phrases_, and ApplyFilter rebuilds the list box from it, so the
 * box's index counts filtered items only.
 */
#include "services/workcenter/PhrasePicker.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"

namespace workcenter {

using namespace vcl;

TfrmPhrase::TfrmPhrase(TComponent* owner) : TServiceDialog(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmPhrase")
      .Set("Caption", "常用语")
      .Set("ClientWidth", 360)
      .Set("ClientHeight", 300)
      .Set("BorderStyle", "bsSizeable")
      .On("OnKeyDown", "FormKeyDown");
  d.Add(pnlFilter, "pnlFilter", this).Set("Align", "alTop").Set("Height", 36).Set("Caption", "");
  d.Add(edFilter, "edFilter", pnlFilter)
      .Set("Left", 8)
      .Set("Top", 6)
      .Set("Width", 340)
      .On("OnChange", "edFilterChange");
  d.Add(lbPhrases, "lbPhrases", this)
      .Set("Align", "alClient")
      .On("OnDblClick", "lbPhrasesDblClick");
  d.Self().Set("ActiveControl", "edFilter");
  d.Handler("FormKeyDown", &TfrmPhrase::FormKeyDown);
  d.Handler("edFilterChange", &TfrmPhrase::edFilterChange);
  d.Handler("lbPhrasesDblClick", &TfrmPhrase::lbPhrasesDblClick);
}

void TfrmPhrase::SetPhrases(std::vector<std::string> phrases) {
  phrases_ = std::move(phrases);
  ApplyFilter();
}

void TfrmPhrase::ApplyFilter() {
  // Both sides are compared in upper case; a blank filter keeps every phrase.
  std::string text = core::UpperCase(core::Trim(edFilter->Text()));
  lbPhrases->Items().Clear();
  for (const std::string& p : phrases_)
    if (text.empty() || core::UpperCase(p).find(text) != std::string::npos)
      lbPhrases->Items().Add(p);
  // The first match is selected so that OK can take it at once; -1 makes Chosen fall back to the
  // typed text.
  lbPhrases->SetItemIndex(lbPhrases->Items().Count() > 0 ? 0 : -1);
}

// The phrase is left untouched when the dialog was not confirmed.
bool TfrmPhrase::Chosen(std::string& phrase) const {
  if (ModalResult() != mrOk) return false;
  int index = lbPhrases->ItemIndex();
  phrase = index >= 0 ? lbPhrases->Items()[index] : core::Trim(edFilter->Text());
  return true;
}

void TfrmPhrase::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
  // The list box handles its own arrows; from the filter they move the selection while the focus
  // stays in the text.
  if (ActiveControl() == lbPhrases || (key != VK_UP && key != VK_DOWN)) return;
  int count = lbPhrases->Items().Count();
  // An empty list would give std::clamp a high bound of -1. With items, Up on the first stays at
  // 0.
  if (count > 0)
    lbPhrases->SetItemIndex(
        std::clamp(lbPhrases->ItemIndex() + (key == VK_UP ? -1 : 1), 0, count - 1));
  key = 0;
}

void TfrmPhrase::edFilterChange(TObject*) { ApplyFilter(); }

void TfrmPhrase::lbPhrasesDblClick(TObject*) { SetModalResult(mrOk); }

bool RunPhrasePicker(std::vector<std::string> phrases, const std::string& text,
                     std::string& phrase) {
  core::Owned<TfrmPhrase> window(Create<TfrmPhrase>(nullptr));
  // The text goes in first, so SetPhrases filters with it right away.
  window->edFilter->SetText(text);
  window->SetPhrases(std::move(phrases));
  window->ShowModal();
  return window->Chosen(phrase);
}

}  // namespace workcenter
