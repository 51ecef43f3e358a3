/*
 * Parses an edit mask into a list of places and uses it to convert, check and edit the text of a
 * masked edit. The edit's caption holds the shown text with one character per place, so a caret
 * position is also an index into the places. SetText lays a value out over the mask with
 * EditTextOf, and Text reads it back with TextOf. Keys change a decoded copy of the caption, which
 * StoreMasked writes back only if the mask took the key and the edit can be modified. Leaving the
 * edit runs ValidateEdit, which may raise.
 */
#include "platform/vcl/Mask.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Any character from 0x80 up counts as a letter, so accented and non-Latin characters fit the
// letter places.
bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

}  // namespace

TEditMask::TEditMask(std::string_view mask) {
  // The sections after the template: save-literals flag and blank character.
  std::string_view pattern = mask;
  size_t cut = mask.rfind(';');
  // Sections are recognised from the end of the mask, each one character long. In "!99/99/00;1;_"
  // the last semicolon is at 11 and the one at 9 ends the template, so the flag is '1' and the
  // blank '_'. This form must be tested first: "00;1;0" would otherwise lose only its last
  // section, with '0' taken for the flag.
  if (cut != std::string_view::npos && cut + 2 == mask.size() && cut >= 2 && mask[cut - 2] == ';') {
    blank_ = mask[cut + 1];
    saveLiterals_ = mask[cut - 1] != '0';
    pattern = mask.substr(0, cut - 2);
  } else if (cut != std::string_view::npos && cut + 2 == mask.size() &&
             (mask[cut + 1] == '0' || mask[cut + 1] == '1')) {
    saveLiterals_ = mask[cut + 1] != '0';
    pattern = mask.substr(0, cut);
  }
  // The case switch stays in force for the places that follow until another switch replaces it.
  // The switches and '!' use continue, so they add no place, and the number of places equals the
  // length of the shown text.
  Case letterCase = Case::Keep;
  std::u32string chars = Utf8Decode(pattern);
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    Place place;
    switch (c) {
      case '!': continue;
      case '>':
        // The pair "><" ends case conversion; the extra increment keeps its '<' from being read as
        // a switch to lower case.
        if (i + 1 < chars.size() && chars[i + 1] == '<') {
          letterCase = Case::Keep;
          ++i;
        } else {
          letterCase = Case::Upper;
        }
        continue;
      case '<': letterCase = Case::Lower; continue;
      case '\\':
        if (++i < chars.size()) place.literal = chars[i];
        break;
      case '0':
        place.kind = Kind::Digit;
        place.required = true;
        break;
      case '9': place.kind = Kind::Digit; break;
      case '#': place.kind = Kind::DigitOrSign; break;
      case 'L':
        place.kind = Kind::Letter;
        place.required = true;
        break;
      case 'l': place.kind = Kind::Letter; break;
      case 'A':
        place.kind = Kind::AlphaNumeric;
        place.required = true;
        break;
      case 'a': place.kind = Kind::AlphaNumeric; break;
      case 'C':
        place.kind = Kind::Any;
        place.required = true;
        break;
      case 'c': place.kind = Kind::Any; break;
      default: place.literal = c; break;
    }
    place.letterCase = letterCase;
    places_.push_back(place);
  }
}

bool TEditMask::IsLiteral(int place) const {
  return place >= 0 && place < Length() &&
         places_[static_cast<size_t>(place)].kind == Kind::Literal;
}

// Gives 0 for a place outside the mask and for a literal, so callers need no range check of their
// own. Case conversion covers only a to z: under '>' a typed 'k' is stored as 'K', while an
// accented letter stays as typed.
char32_t TEditMask::Accept(int place, char32_t typed) const {
  if (place < 0 || place >= Length()) return 0;
  const Place& p = places_[static_cast<size_t>(place)];
  bool fits = false;
  switch (p.kind) {
    case Kind::Literal: return 0;
    case Kind::Digit: fits = IsDigit(typed); break;
    case Kind::DigitOrSign: fits = IsDigit(typed) || typed == '+' || typed == '-'; break;
    case Kind::Letter: fits = IsLetter(typed); break;
    case Kind::AlphaNumeric: fits = IsLetter(typed) || IsDigit(typed); break;
    case Kind::Any: fits = typed >= ' '; break;
  }
  if (!fits) return 0;
  if (p.letterCase == Case::Upper && typed >= 'a' && typed <= 'z') return typed - 'a' + 'A';
  if (p.letterCase == Case::Lower && typed >= 'A' && typed <= 'Z') return typed - 'A' + 'a';
  return typed;
}

// Walks the places and takes the next character of the text for each one that is not a literal;
// when the text runs out, the rest become blanks. With the template "00/00", "12" gives "12/__".
std::string TEditMask::EditTextOf(std::string_view text) const {
  std::u32string chars = Utf8Decode(text);
  std::u32string out;
  size_t next = 0;
  for (const Place& p : places_) {
    if (p.kind == Kind::Literal) {
      out.push_back(p.literal);
      // A text with its literals skips them in step.
      if (saveLiterals_ && next < chars.size() && chars[next] == p.literal) ++next;
      continue;
    }
    char32_t c = next < chars.size() ? chars[next++] : U' ';
    out.push_back(c == U' ' ? char32_t(blank_) : c);
  }
  return Utf8Encode(out);
}

std::string TEditMask::TextOf(std::string_view editText) const {
  std::u32string chars = Utf8Decode(editText);
  std::u32string out;
  for (size_t i = 0; i < places_.size() && i < chars.size(); ++i) {
    bool literal = places_[i].kind == Kind::Literal;
    if (literal && !saveLiterals_) continue;
    // Blanks go back to spaces, which keeps later characters in their positions: "1_/34" gives "1
    // /34", or "1 34" without literals. A literal that happens to equal the blank character is
    // left as it is.
    out.push_back(!literal && chars[i] == char32_t(blank_) ? U' ' : chars[i]);
  }
  return Utf8Encode(out);
}

bool TEditMask::Type(std::u32string& chars, int& caret, int selLength, char32_t typed) const {
  chars.resize(places_.size(), char32_t(blank_));
  int place = caret;
  // The selection is emptied in a copy, so a refused character does not wipe the selected places.
  // The range counts from the original caret, before literals are skipped.
  std::u32string emptied = chars;
  for (int i = place; i < place + selLength && i < Length(); ++i)
    if (!IsLiteral(i)) emptied[static_cast<size_t>(i)] = char32_t(blank_);
  while (place < Length() && IsLiteral(place)) ++place;
  // At the end of the mask place equals Length(), and Accept refuses it. Otherwise, with "12/__"
  // and the caret at 2, a typed 5 skips the slash, gives "12/5_" and leaves the caret at 4.
  char32_t accepted = Accept(place, typed);
  if (!accepted) return false;
  emptied[static_cast<size_t>(place)] = accepted;
  chars = std::move(emptied);
  caret = place + 1;
  while (caret < Length() && IsLiteral(caret)) ++caret;
  return true;
}

// Characters to the right do not move up, since each belongs to its own place. With "12/__" and
// the caret at 3 the slash is passed over, the 2 is blanked and the caret lands at 1. With only
// literals before the caret it returns false.
bool TEditMask::Backspace(std::u32string& chars, int& caret) const {
  chars.resize(places_.size(), char32_t(blank_));
  int previous = caret - 1;
  while (previous >= 0 && IsLiteral(previous)) --previous;
  if (previous < 0) return false;
  chars[static_cast<size_t>(previous)] = char32_t(blank_);
  caret = previous;
  return true;
}

// Literals after the last filled place are passed as well: "12/__" gives 3, not 2. An empty text
// gives the first place that is not a literal.
int TEditMask::EndOfInput(std::string_view editText) const {
  std::u32string chars = Utf8Decode(editText);
  int end = 0;
  for (int i = 0; i < Length() && i < static_cast<int>(chars.size()); ++i)
    if (!IsLiteral(i) && chars[static_cast<size_t>(i)] != char32_t(blank_)) end = i + 1;
  while (end < Length() && IsLiteral(end)) ++end;
  return end;
}

int TEditMask::FirstMissing(std::string_view editText) const {
  std::u32string chars = Utf8Decode(editText);
  for (size_t i = 0; i < places_.size(); ++i)
    if (places_[i].required && (i >= chars.size() || chars[i] == char32_t(blank_)))
      return static_cast<int>(i);
  return -1;
}

ORM_PROPERTIES(TCustomMaskEdit, TCustomEdit) {}

ORM_PROPERTIES(TMaskEdit, TCustomMaskEdit) {
  p.String("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask).Type("TEditMask");
  p.String("Text", &TMaskEdit::Text, &TMaskEdit::SetText).Type("TMaskedText");
  p.Boolean("ReadOnly", &TMaskEdit::ReadOnly, &TMaskEdit::SetReadOnly);
  PublishEditProperties(p);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const std::string& mask) {
  if (editMask_ == mask) return;
  // The text must be read while the old mask is still set, because Text decodes the caption with
  // it. Going from "00/00;0" to "00-00;0", the caption "12/34" is read as "1234" and laid out
  // again as "12-34".
  std::string text = Text();
  editMask_ = mask;
  mask_ = TEditMask(mask);
  SetText(text);
}

std::string TCustomMaskEdit::Text() const {
  return IsMasked() ? mask_.TextOf(Caption()) : TCustomEdit::Text();
}

void TCustomMaskEdit::SetText(const std::string& text) {
  if (!IsMasked()) {
    TCustomEdit::SetText(text);
    return;
  }
  TCustomEdit::SetText(mask_.EditTextOf(text));
}

void TCustomMaskEdit::SetEditText(const std::string& editText) {
  if (!IsMasked()) {
    TCustomEdit::SetText(editText);
    return;
  }
  std::u32string chars = Utf8Decode(editText);
  // Cutting or padding to the mask's length keeps one character per place, which the key handling
  // relies on when it indexes the caption.
  chars.resize(static_cast<size_t>(mask_.Length()), char32_t(mask_.Blank()));
  TCustomEdit::SetText(Utf8Encode(chars));
}

void TCustomMaskEdit::StoreMasked(const std::string& editText, int caret) {
  ReplaceText(editText, caret);
}

// An incomplete text keeps the focus here, with the caret on the first empty required
// place, and raises.
void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked() || !Modified()) return;
  int missing = mask_.FirstMissing(Caption());
  if (missing < 0) return;
  // While the flag is set, DoEnter skips the TCustomEdit step and runs only that of TWinControl.
  // It is cleared on both paths, as an exception from SetFocus would otherwise leave later entries
  // on the short path.
  reentering_ = true;
  try {
    SetFocus();
  } catch (...) {
    reentering_ = false;
    throw;
  }
  reentering_ = false;
  SetSelStart(missing);
  throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::DoEnter() {
  if (reentering_) {
    TWinControl::DoEnter();
    return;
  }
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::TypeChar(TKeyChar& key) {
  if (!IsMasked()) {
    TCustomEdit::TypeChar(key);
    return;
  }
  std::u32string chars = Utf8Decode(Caption());
  int caret = SelStart();
  if (key == 8) {
    if (EditCanModify() && mask_.Backspace(chars, caret)) StoreMasked(Utf8Encode(chars), caret);
    return;
  }
  // A typed character replaces the selection.
  if (key < 32 || !mask_.Type(chars, caret, SelLength(), key) || !EditCanModify()) return;
  StoreMasked(Utf8Encode(chars), caret);
}

void TCustomMaskEdit::KeyDown(uint16_t& key, TShiftState shift) {
  if (!IsMasked() || key != VK_DELETE) {
    TCustomEdit::KeyDown(key, shift);
    return;
  }
  // The key event runs first and can stop the deletion. Delete then blanks the place at the caret
  // without closing the gap: "12/34" at place 1 becomes "1_/34", with the caret still at 1.
  if (!KeyDownEvent(key, shift) || !EditCanModify()) return;
  int place = SelStart();
  if (place >= mask_.Length() || mask_.IsLiteral(place)) return;
  std::u32string chars = Utf8Decode(Caption());
  chars[static_cast<size_t>(place)] = char32_t(mask_.Blank());
  StoreMasked(Utf8Encode(chars), place);
}

// Leaving an edit whose text breaks the mask keeps the focus there and raises.
void TCustomMaskEdit::DoExit() {
  // Must come before the inherited exit, so that a refused text raises before any of that has run.
  ValidateEdit();
  TCustomEdit::DoExit();
}

}  // namespace vcl
