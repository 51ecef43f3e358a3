#pragma once
// Masked edits. An edit mask is "template;save-literals;blank": in the template 0 is a
// required digit, 9 an optional digit, # an optional digit or sign, L/l a required/optional
// letter, A/a a required/optional letter or digit, C/c a required/optional character, > and
// < switch to upper or lower case, \ makes the next character a literal, ! is accepted and
// ignored; anything else is a literal. With save-literals 0 the text holds only what was
// typed. The blank character (default "_") shows the empty places.
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"

namespace vcl {

// A masked edit whose text does not fill its required places.
class EDBEditError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "EDBEditError"; }
};

// A parsed edit mask.
class TEditMask {
 public:
  TEditMask() = default;
  explicit TEditMask(std::string_view mask);

  bool Empty() const { return places_.empty(); }
  bool SaveLiterals() const { return saveLiterals_; }
  char Blank() const { return blank_; }
  int Length() const { return static_cast<int>(places_.size()); }
  bool IsLiteral(int place) const;
  // The text with literals and blanks for a text (as Text would hold it).
  std::string EditTextOf(std::string_view text) const;
  // The text Text holds for an edit text.
  std::string TextOf(std::string_view editText) const;
  // The character to store at `place` for a typed character, or 0 when it does not fit.
  char32_t Accept(int place, char32_t typed) const;
  // The first required place of an edit text that is empty; -1 when all are filled.
  int FirstMissing(std::string_view editText) const;
  // Typing into an edit text (its places as characters) at `caret`: the selected places
  // are emptied, the character goes to the next place that is not a literal and the caret
  // moves past it and past the literals that follow. False (nothing changed) when the
  // character does not fit that place.
  bool Type(std::u32string& chars, int& caret, int selLength, char32_t typed) const;
  // Backspace: empties the place before the caret (skipping literals) and moves there.
  bool Backspace(std::u32string& chars, int& caret) const;
  // The place after the last filled one (where typing goes on after the text).
  int EndOfInput(std::string_view editText) const;

 private:
  enum class Kind { Literal, Digit, DigitOrSign, Letter, AlphaNumeric, Any };
  enum class Case { Keep, Upper, Lower };
  struct Place {
    Kind kind = Kind::Literal;
    bool required = false;
    Case letterCase = Case::Keep;
    char32_t literal = 0;
  };
  std::vector<Place> places_;
  bool saveLiterals_ = true;
  char blank_ = '_';
};

class TCustomMaskEdit : public TCustomEdit {
  ORM_CLASS(TCustomMaskEdit)
 public:
  explicit TCustomMaskEdit(TComponent* owner);

  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(const std::string& mask);
  bool IsMasked() const { return !mask_.Empty(); }
  // The shown text: literals and blanks included.
  std::string EditText() const { return IsMasked() ? Caption() : Text(); }
  void SetEditText(const std::string& editText);

  std::string Text() const override;
  void SetText(const std::string& text) override;
  // Raises EDBEditError when the user changed the text and a required place is empty.
  virtual void ValidateEdit();

  void KeyDown(uint16_t& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;

 protected:
  void TypeChar(TKeyChar& key) override;

 private:
  void StoreMasked(const std::string& editText, int caret);
  std::string editMask_;
  TEditMask mask_;
  bool reentering_ = false;  // the focus comes back after a refused exit
};

class TMaskEdit : public TCustomMaskEdit {
  ORM_CLASS(TMaskEdit)
 public:
  explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};

}  // namespace vcl
