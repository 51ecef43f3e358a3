/*
 * Rewrites the texts, fonts and list styles of a window for the code page in use, with a cache in
 * front of the host's translator. ConvertWithExclusions fills exclusions_ and hands over to
 * ConvertComponent, which takes the owned components through ConvertStandardProperties and, in
 * modes 1 and 2, ConvertClassSpecific. Single values go through ConvertValue, whose direction
 * comes from the mode; ConvertBack swaps it for the way back. SetTranslator has to come first:
 * until then values return unchanged and component walks end at once.
 */
#include "localisation/CodeConverter.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "common/HarrowIni.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr int kToGB = 1;
constexpr int kToBig5 = 2;

// The translator's methods. Automation names ignore case, so the value and the text method of
// a direction are one member and share their answers: the cache slot is the method % 2.
enum Method { kValueToGB, kValueToBig5, kTextToGB, kTextToBig5 };
// Indexed by Method, so the order must follow the enum. The directions must keep alternating too:
// kTextToBig5 is 3, and 3 % 2 puts its answers in slot 1 beside those of kValueToBig5.
constexpr const char* kMethodNames[] = {"BIG5toGB", "GBtoBig5", "Big5ToGB", "GBToBig5"};

// Enough for every text of a window and the texts a session shows; a full cache starts over
// rather than growing with every distinct data text.
constexpr size_t kCacheLimit = 8192;

// The entries of an exclusion list are joined with this character.
constexpr char kEntrySeparator = '\x03';

constexpr const char* kSimSun = "SimSun";

// The font name and character set a mode asks for; nothing for modes that keep the font.
std::optional<vcl::TFontCharset> CharsetOfMode(int mode) {
  switch (mode) {
    case 0:
    case 1:
    case 4: return vcl::GB2312_CHARSET;
    case 2:
    case 3: return vcl::CHINESEBIG5_CHARSET;
    default: return std::nullopt;
  }
}

// A published property of the given name and kind; for objects, one of class T.
const core::PropertyInfo* FindOfKind(core::TPersistent* object, std::string_view name,
                                     core::PropertyKind kind) {
  const core::PropertyInfo* info = core::FindProperty(object, name);
  // A property of the right name but another kind counts as absent, so callers can use the
  // matching getter without a further test.
  return info && info->kind == kind ? info : nullptr;
}

// Null covers three cases at once: no such property, a property that holds no object, and an
// object of another class.
template <class T>
T* ObjectProperty(core::TPersistent* object, std::string_view name) {
  if (!FindOfKind(object, name, core::PropertyKind::Object)) return nullptr;
  return dynamic_cast<T*>(core::GetObjectProp(object, name));
}

// A combo box that shows a list of its own, not a field's value: data-aware controls are
// known by their published DataField.
vcl::TComboBox* PlainComboBox(core::TComponent* component) {
  auto* combo = dynamic_cast<vcl::TComboBox*>(component);
  return combo && !core::FindProperty(combo, "DataField") ? combo : nullptr;
}

// The ordinal of the owner-drawn counterpart of a combo box or list box style, by the style's
// type; nothing for other styles.
std::optional<int> OwnerDrawnStyle(const core::PropertyInfo& style, int ordinal) {
  static const std::map<std::pair<std::string, std::string>, std::string> kOwnerDrawn = {
      {{"TComboBoxStyle", "csDropDown"}, "csOwnerDrawVariable"},
      {{"TComboBoxStyle", "csDropDownList"}, "csOwnerDrawFixed"},
      {{"TListBoxStyle", "lbStandard"}, "lbOwnerDrawFixed"},
  };
  // Source and target are both found by name, so the result doesn't depend on the order of the
  // enumeration. Styles that are already owner-drawn are no keys of the map, so a second run
  // changes nothing.
  const auto& names = style.names;
  if (ordinal < 0 || static_cast<size_t>(ordinal) >= names.size()) return std::nullopt;
  const auto found = kOwnerDrawn.find({style.typeName, names[static_cast<size_t>(ordinal)]});
  if (found == kOwnerDrawn.end()) return std::nullopt;
  const auto target = std::find(names.begin(), names.end(), found->second);
  if (target == names.end()) return std::nullopt;
  return static_cast<int>(target - names.begin());
}

// The column captions of a list view and, per item, the texts of its columns: the caption for
// column 0, sub-item i - 1 for column i.
template <class Convert>
void ConvertListView(vcl::TListView& listView, Convert convert) {
  vcl::TListColumns& columns = listView.Columns();
  for (int i = 0; i < columns.Count(); ++i)
    columns.Items(i)->SetCaption(convert(columns.Items(i)->Caption()));
  vcl::TListItems& items = listView.Items();
  // The translator can throw in the middle of the items, so EndUpdate has to run on both ways out;
  // a missed one would leave the list view in its update state.
  items.BeginUpdate();
  try {
    for (int n = 0; n < items.Count(); ++n) {
      vcl::TListItem& item = *items.Item(n);
      item.SetCaption(convert(item.Caption()));
      vcl::TStrings& subItems = item.SubItems();
      // Both bounds are needed because an item may have fewer sub-items than the view has columns.
      // With four columns and two sub-items, i runs over 1 and 2, converts sub-items 0 and 1, and
      // stops at 3.
      for (int i = 1; i < columns.Count() && i - 1 < subItems.Count(); ++i)
        subItems.Put(i - 1, convert(subItems[i - 1]));
    }
  } catch (...) {
    items.EndUpdate();
    throw;
  }
  items.EndUpdate();
}

// Every element of an exclusion list element, nested arrays included, joined into one entry.
void AppendEntryParts(const core::Variant& element, std::string& entry) {
  // The array ("Edit1", "Font", "Hint") becomes Edit1, Font and Hint with character 3 between
  // them. The component name has to be the first part, since FindExclusion compares what stands
  // before the first separator.
  if (!element.IsArray()) {
    if (!entry.empty()) entry += kEntrySeparator;
    entry += core::VarToStr(element);
    return;
  }
  for (const core::Variant& part : element.Elements()) AppendEntryParts(part, entry);
}

// Converts back the way a mode converted forward; errors give the value unchanged.
core::Variant ConvertBack(TCodeConverter& converter, int mode, const core::Variant& value) {
  // A mode doubles as its forward direction, so the way back is the other one: UI mode 2 shows GB
  // as Big5 with direction 2, and screen text returns with direction 1. Other modes converted
  // nothing forward and give 0 here.
  const int direction = mode == 1 ? kToBig5 : mode == 2 ? kToGB : 0;
  if (direction == 0) return value;
  try {
    return converter.ConvertValue(direction, value);
  } catch (const std::exception&) {
    return value;
  }
}

}  // namespace

// Writing the published property goes through SetDesignType, so setting dtServer by name also
// loads the server configuration.
ORM_PROPERTIES(TCodeConverter, core::TComponent) {
  p.Enumeration<TDesignType>("DesignType", {"dtClient", "dtServer"}, &TCodeConverter::DesignType,
                             &TCodeConverter::SetDesignType)
      .Type("TDesignType");
}

TCodeConverter::TCodeConverter(core::TComponent* owner) : core::TComponent(owner) {
  // designType_ is still dtClient here, so a new converter starts with the client configuration.
  LoadSettings();
}

void TCodeConverter::SetDesignType(TDesignType type) {
  // Setting the same type again doesn't reread the configuration; LoadSettings has to be called
  // for that.
  if (type == designType_) return;
  designType_ = type;
  LoadSettings();
}

void TCodeConverter::LoadSettings() {
  // The two readers need to share no base class, just these five field names. The cache can stay
  // as it is, because its answers depend on the direction and the translator, not on code pages or
  // modes.
  auto take = [this](const auto& reader) {
    systemCodePage_ = reader.SystemCodePage;
    uiCodePage_ = reader.UICodePage;
    dbCodePage_ = reader.DBCodePage;
    uiMode_ = reader.UIMode;
    dbMode_ = reader.DBMode;
  };
  if (designType_ == TDesignType::dtServer)
    take(THarrowIniS());
  else
    take(THarrowIniC());
}

void TCodeConverter::SetTranslator(const core::Variant& translator) {
  translator_ = translator;
  // The kept answers came from the previous translator and would otherwise still be given out for
  // known texts.
  for (auto& answers : cache_) answers.clear();
}

core::Variant TCodeConverter::Translate(int method, const core::Variant& value) {
  const char* name = kMethodNames[method];
  // Values that are no strings have no cache key and go to the translator on each call.
  if (!value.IsString()) return core::CallOn(translator_, name, {value});
  auto& answers = cache_[method % 2];
  if (auto found = answers.find(value.StringRef()); found != answers.end()) return found->second;
  // The call comes before any change to the cache, so a translator error stores nothing and the
  // same text is tried again next time.
  core::Variant answer = core::CallOn(translator_, name, {value});
  // Just this direction's answers are dropped. With 8192 texts kept, the next new one empties the
  // slot and becomes its first entry.
  if (answers.size() >= kCacheLimit) answers.clear();
  answers.emplace(value.StringRef(), answer);
  return answer;
}

core::Variant TCodeConverter::ConvertValue(int direction, const core::Variant& value) {
  // ToDisplay passes the UI mode itself as the direction, so modes such as 0 and 4 end here and
  // the text stays as it is.
  if (direction != kToGB && direction != kToBig5) return value;
  if (translator_.IsEmptyOrNull() || value.IsEmptyOrNull()) return value;
  if (value.IsArray()) {
    core::Variant converted = value;
    // The recursion repeats the tests above for each element, so an empty or Null element keeps
    // its place unchanged while its neighbours are converted.
    for (core::Variant& element : converted.MutableElements())
      element = ConvertValue(direction, element);
    return converted;
  }
  return Translate(direction == kToGB ? kValueToGB : kValueToBig5, value);
}

core::Variant TCodeConverter::ToDisplay(const core::Variant& value) {
  // Unlike FromDisplay, this lets a translator error through, so a component walk can stop halfway
  // with part of the texts converted.
  return ConvertValue(uiMode_, value);
}

core::Variant TCodeConverter::FromDisplay(const core::Variant& value) {
  return ConvertBack(*this, uiMode_, value);
}

core::Variant TCodeConverter::ToDatabase(const core::Variant& value) {
  // Here too the mode's opposite is the direction: DB mode 1 stands for a Big5 database, so GB
  // program text goes out with direction 2.
  return ConvertBack(*this, dbMode_, value);
}

std::string TCodeConverter::TranslateText(int method, const std::string& text) {
  if (text.empty() || translator_.IsEmptyOrNull()) return text;
  return core::VarToStr(Translate(method, text));
}

std::string TCodeConverter::Big5ToGBText(const std::string& text) {
  return TranslateText(kTextToGB, text);
}

std::string TCodeConverter::GBToBig5Text(const std::string& text) {
  return TranslateText(kTextToBig5, text);
}

void TCodeConverter::ApplyFont(int mode, vcl::TFont& font) {
  const auto charset = CharsetOfMode(mode);
  // Name and character set change together or not at all; mode 5, for example, leaves both.
  if (!charset) return;
  font.SetName(kSimSun);
  font.SetCharset(*charset);
}

vcl::TModalResult TCodeConverter::ShowMessageBox(const std::string& text, vcl::TMsgDlgType type,
                                                 vcl::TMsgDlgButtons buttons) {
  vcl::TMessageDialogRequest request;
  request.text = text;
  // GB dialogs measure double-byte text short; the blanks keep the last characters visible.
  if (uiCodePage_ == "936" || systemCodePage_ == "936") request.text += "      ";
  request.type = type;
  request.buttons = buttons;
  // A converter whose owner is no form still shows the dialog, with the request's own default
  // caption and owner.
  if (auto* form = dynamic_cast<vcl::TCustomForm*>(Owner())) {
    if (form->WindowState() == vcl::TWindowState::wsMinimized)
      form->SetWindowState(vcl::TWindowState::wsNormal);
    request.caption = form->Caption();
    request.owner = form;
  }
  // Mode 0 sets a font here as well, because CharsetOfMode gives it the GB2312 character set.
  if (const auto charset = CharsetOfMode(uiMode_)) {
    request.fontName = kSimSun;
    request.fontCharset = *charset;
  }
  return vcl::ShowMessageDialog(request);
}

void TCodeConverter::ConvertControlText(vcl::TControl* control) {
  // The system code page decides here, not the UI mode. Null is allowed because ConvertComponent
  // passes the result of a cast that fails for components that are no controls.
  if (!control || systemCodePage_ != "950") return;
  control->SetText(ConvertValue(kToBig5, control->Text()).AsString());
}

void TCodeConverter::ConvertWithExclusions(core::TComponent* component,
                                           const core::Variant& exclusionList, bool alsoGrids) {
  if (translator_.IsEmptyOrNull()) return;
  // The list replaces that of the previous run and stays afterwards, so a later ConvertComponent
  // with useExclusions set still follows it.
  exclusions_.clear();
  if (exclusionList.IsArray()) {
    // The list ("Label1", ("Edit1", "Font")) gives two entries: Label1 alone, which is left alone
    // entirely, and Edit1 joined with Font, which loses just its font conversion.
    for (const core::Variant& element : exclusionList.Elements()) {
      std::string entry;
      AppendEntryParts(element, entry);
      exclusions_.push_back(std::move(entry));
    }
  } else if (!exclusionList.IsEmptyOrNull()) {
    exclusions_.push_back(core::VarToStr(exclusionList));
  }
  ConvertComponent(component, true, alsoGrids);
}

const std::string* TCodeConverter::FindExclusion(const std::string& componentName) const {
  // Without a separator, find gives npos and substr returns the whole entry, so plain names need
  // no case of their own. Whole names are compared, ignoring case: Edit1 doesn't match Edit10. The
  // first match wins.
  for (const std::string& entry : exclusions_)
    if (core::SameText(entry.substr(0, entry.find(kEntrySeparator)), componentName)) return &entry;
  return nullptr;
}

void TCodeConverter::ConvertComponent(core::TComponent* component, bool useExclusions,
                                      bool alsoGrids) {
  if (!component || translator_.IsEmptyOrNull()) return;
  ConvertControlText(dynamic_cast<vcl::TControl*>(component));
  if (const std::string hint = core::GetStringProp(component, "Hint"); !hint.empty())
    core::SetStringProp(component, "Hint", ToDisplay(hint).AsString());

  if (auto* application = vcl::TApplication::Current()) {
    vcl::TScreen& screen = application->Screen();
    // These fonts belong to the application's screen, so converting one window changes them for
    // all.
    ApplyFont(uiMode_, screen.IconFont());
    ApplyFont(uiMode_, screen.HintFont());
    ApplyFont(uiMode_, screen.MenuFont());
    // The hint window takes the new font when hints are switched off and on again.
    const bool showHint = application->ShowHint();
    application->SetShowHint(!showHint);
    application->SetShowHint(showHint);
  }
  // By now mode 0 has also had the component's own text and the screen fonts handled; what it
  // skips is the owned components.
  if (uiMode_ == 0) return;

  // A handler may add components while texts change; walk a snapshot.
  const std::vector<core::TComponent*> owned = component->ComponentList();
  // The walk is one level deep: what a child itself owns isn't visited.
  for (core::TComponent* child : owned) {
    if (useExclusions) {
      if (const std::string* entry = FindExclusion(child->Name())) {
        // An excluded component that still followed its parent's font would change along with it
        // when the parent is converted.
        core::SetOrdinalProp(child, "ParentFont", 0);
        // An entry with property names still gets the standard conversion, minus those names;
        // upper case is needed because the test there compares upper-case names. Either way the
        // class-specific step is left out.
        if (entry->find(kEntrySeparator) != std::string::npos)
          ConvertStandardProperties(child, core::UpperCase(*entry));
        continue;
      }
    }
    ConvertStandardProperties(child, {});
    // Modes 3 and 4 pass both tests by: their components get fonts, list styles and owner-drawn
    // menus, but no class-specific texts.
    if (uiMode_ == 1) ConvertClassSpecific(child, true, alsoGrids);
    if (auto* menu = dynamic_cast<vcl::TMenu*>(child)) menu->SetOwnerDraw(true);
    if (uiMode_ == 2) ConvertClassSpecific(child, false, alsoGrids);
  }
}

void TCodeConverter::ConvertStandardProperties(core::TComponent* component,
                                               const std::string& skipped) {
  auto wanted = [&skipped](std::string_view name) {
    // With an empty list, find returns npos for each name, so nothing is skipped.
    return skipped.find(core::UpperCase(name)) == std::string::npos;
  };
  // A plain combo box shows the same item after its list or its style changed.
  auto keepingItemIndex = [component](auto change) {
    auto* combo = PlainComboBox(component);
    // The index has to be read before the change, since replacing the items or the style can drop
    // the selection.
    const int index = combo ? combo->ItemIndex() : -1;
    change();
    if (combo && combo->ItemIndex() != index) combo->SetItemIndex(index);
  };
  auto convertFont = [&](std::string_view name) {
    if (!wanted(name)) return;
    if (auto* font = ObjectProperty<vcl::TFont>(component, name)) ApplyFont(uiMode_, *font);
  };
  auto convertString = [&](std::string_view name) {
    if (!wanted(name) || !FindOfKind(component, name, core::PropertyKind::String)) return;
    const std::string text = core::GetStringProp(component, name);
    if (!text.empty()) core::SetStringProp(component, name, ToDisplay(text).AsString());
  };
  // The whole list in one conversion.
  auto convertLines = [&](std::string_view name) {
    if (!wanted(name)) return;
    auto* lines = ObjectProperty<vcl::TStrings>(component, name);
    if (!lines || lines->Count() == 0) return;
    const std::string text = lines->Text();
    const std::string converted = ToDisplay(text).AsString();
    // Writing just a changed list spares the control a rebuild; in mode 4 ToDisplay returns the
    // same text, so the list is never touched.
    if (converted != text) keepingItemIndex([&] { lines->SetText(converted); });
  };
  auto convertStyle = [&] {
    const core::PropertyInfo* style =
        wanted("Style") ? FindOfKind(component, "Style", core::PropertyKind::Enumeration) : nullptr;
    if (!style) return;
    const auto ownerDrawn =
        OwnerDrawnStyle(*style, core::GetOrdinalProp(component, "Style").AsInteger());
    if (ownerDrawn)
      keepingItemIndex([&] { core::SetOrdinalProp(component, "Style", *ownerDrawn); });
  };

  // Each helper looks the property up first and does nothing without it, so one fixed sequence
  // serves components of different classes.
  convertFont("Font");
  convertFont("TitleFont");
  convertString("Caption");
  convertString("Hint");
  convertLines("Items");
  convertLines("Lines");
  convertString("Text");
  convertStyle();
  if (auto* panels =
          wanted("Panels") ? ObjectProperty<vcl::TStatusPanels>(component, "Panels") : nullptr)
    for (int i = 0; i < panels->Count(); ++i) {
      vcl::TStatusPanel& panel = *panels->Items(i);
      if (!panel.Text().empty()) panel.SetText(ToDisplay(panel.Text()).AsString());
    }
}

void TCodeConverter::ConvertClassSpecific(core::TComponent* component, bool toGB, bool alsoGrids) {
  // The direction is given by the caller rather than read from the mode, but texts share their
  // cache slot with ToDisplay, so one already translated there costs a look-up.
  auto convert = [this, toGB](const std::string& text) {
    return toGB ? Big5ToGBText(text) : GBToBig5Text(text);
  };
  // The first matching branch ends the chain, so a component gets one treatment at most.
  if (auto* listView = dynamic_cast<vcl::TListView*>(component)) {
    ConvertListView(*listView, convert);
  } else if (auto* combo = PlainComboBox(component)) {
    // Items were already converted by the standard step, so a plain combo box with nothing
    // selected ends up showing a converted first item. A data-aware one is left out, as its
    // selection stands for a field's value.
    if (combo->ItemIndex() < 0 && combo->Items().Count() > 0) combo->SetItemIndex(0);
  } else if (auto* hints = ObjectProperty<vcl::TStrings>(component, "Hints")) {
    // A data navigator: the hints of its buttons, one per line.
    if (hints->Count() > 0) hints->SetText(convert(hints->Text()));
  } else if (auto* grid = dynamic_cast<vcl::TStringGrid*>(component); grid && alsoGrids) {
    // The fixed rows and columns count as cells too, so headings are converted with the rest.
    // Blank cells cost no translator call, because TranslateText returns an empty text at once.
    for (int col = 0; col < grid->ColCount(); ++col)
      for (int row = 0; row < grid->RowCount(); ++row) {
        const std::string text = grid->Cells(col, row);
        const std::string converted = convert(text);
        if (converted != text) grid->SetCells(col, row, converted);
      }
  }
}
