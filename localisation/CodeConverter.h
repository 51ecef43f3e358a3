#pragma once
// The code-page converter every window owns (as KeltConverter): it knows the code pages of the
// user interface, the database and the operating system, converts texts between GB and Big5
// through the host's translator object and switches fonts to the matching character set.
//
// Directions: 1 converts Big5 to GB, 2 GB to Big5; any other direction leaves a text as it is.
// UIMode: 2 shows GB texts as Big5; 4 keeps GB texts on a Big5 system and only switches fonts;
// 0 does nothing. DBMode: 1 writes GB program texts to a Big5 database, 2 the reverse.
//
// The translator is any automation object answering "BIG5toGB" and "GBtoBig5" (values) and
// "Big5ToGB" and "GBToBig5" (plain strings). Each call costs far more than a look-up, and the
// same texts come back again and again (field labels, grid cells, list items), so answers for
// texts are kept per converter until the translator changes.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Variant.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"

namespace vcl {
class TControl;
}

enum class TDesignType { dtClient, dtServer };

class TCodeConverter : public core::TComponent {
  ORM_CLASS(TCodeConverter)
 public:
  explicit TCodeConverter(core::TComponent* owner);

  TDesignType DesignType() const { return designType_; }
  // A converter switched to the other side reads that side's configuration at once.
  void SetDesignType(TDesignType type);

  // Reads the code pages and modes from the client configuration (dtClient) or the server
  // configuration (dtServer).
  void LoadSettings();
  void SetTranslator(const core::Variant& translator);

  // The value converted in a direction: texts and other scalars through the translator,
  // arrays of one or two dimensions element by element (nested arrays recursively). Empty and
  // Null values, and everything without a translator, come back unchanged. Translator errors
  // reach the caller.
  core::Variant ConvertValue(int direction, const core::Variant& value);
  // Program text to screen text.
  core::Variant ToDisplay(const core::Variant& value);
  // Screen text back to program text; a translator error gives the value back unchanged.
  core::Variant FromDisplay(const core::Variant& value);
  // Program text to database text; a translator error gives the value back unchanged.
  core::Variant ToDatabase(const core::Variant& value);
  // One "Big5ToGB" / "GBToBig5" call of the translator; an empty text stays empty.
  std::string Big5ToGBText(const std::string& text);
  std::string GBToBig5Text(const std::string& text);

  // SimSun with the GB2312 character set for modes 0, 1 and 4, with Chinese Big5 for modes 2
  // and 3; any other mode leaves the font alone.
  static void ApplyFont(int mode, vcl::TFont& font);
  // A standard message dialog captioned with the owning window's caption, in the font of
  // UIMode; a minimised owning window is restored first.
  vcl::TModalResult ShowMessageBox(const std::string& text, vcl::TMsgDlgType type,
                                   vcl::TMsgDlgButtons buttons);

  // Converts a window (or any component) and the components it owns: texts, fonts, list
  // styles and menus as UIMode asks. Nothing without a translator. With `useExclusions`, the
  // components named in Exclusions are left alone (see ConvertWithExclusions). `alsoGrids`
  // adds the cells of string grids.
  void ConvertComponent(core::TComponent* component, bool useExclusions, bool alsoGrids);
  // ConvertComponent with an exclusion list: each plain element names a component to leave
  // alone; an array element names a component followed by the properties to leave alone.
  void ConvertWithExclusions(core::TComponent* component, const core::Variant& exclusionList,
                             bool alsoGrids);
  // On a Big5 system: the control's text (a window's caption) converted GB to Big5.
  void ConvertControlText(vcl::TControl* control);

  const std::string& SystemCodePage() const { return systemCodePage_; }
  const std::string& UICodePage() const { return uiCodePage_; }
  const std::string& DBCodePage() const { return dbCodePage_; }
  uint8_t UIMode() const { return uiMode_; }
  uint8_t DBMode() const { return dbMode_; }
  const core::Variant& Translator() const { return translator_; }
  // The entries of the current run's exclusion list: a component name, optionally followed by
  // property names, joined with the character 3.
  const std::vector<std::string>& Exclusions() const { return exclusions_; }

 private:
  // One translator method (by its slot) on a scalar; answers for texts come from the cache.
  core::Variant Translate(int method, const core::Variant& value);
  std::string TranslateText(int method, const std::string& text);
  // The properties every component gets converted, except those whose upper-case names occur
  // in `skipped`.
  void ConvertStandardProperties(core::TComponent* component, const std::string& skipped);
  // The texts of list views, navigators and string grids, and the selection of combo boxes.
  void ConvertClassSpecific(core::TComponent* component, bool toGB, bool alsoGrids);
  const std::string* FindExclusion(const std::string& componentName) const;

  TDesignType designType_ = TDesignType::dtClient;
  std::string systemCodePage_ = "936";
  std::string uiCodePage_ = "936";
  std::string dbCodePage_ = "936";
  uint8_t uiMode_ = 0;
  uint8_t dbMode_ = 0;
  core::Variant translator_;
  std::vector<std::string> exclusions_;
  // Answers of the translator per direction (Big5 to GB, GB to Big5) and text.
  std::unordered_map<std::string, core::Variant> cache_[2];
};
