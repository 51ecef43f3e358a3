/*
 * Builds a sample window and a small dialog in code, through a TDesigner that sets properties by
 * name and binds event names to methods. The window comes in two levels: the base constructor runs
 * first and makes the top panel, two edits and the status bar, then the derived one adds pages,
 * buttons and menus and changes a part the base made. Handlers leave traces in public counters and
 * lists, and public switches such as refuseExit let a caller steer them. A message reaches the
 * derived WndProc first, which keeps the lookup message and passes the rest down. The dialog
 * stands apart and decides in its close query whether an OK may end it.
 */
#pragma once
// A small window built with a design, as a module window would be: a panel of edits at the
// top, a page control with two pages and a hidden third, buttons, a status bar, a main menu
// and a pop-up menu. Enter works as Tab outside the memo; WM_USER + 10 is a lookup request.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace sample {

using namespace vcl;

// Message numbers from WM_USER up are free for a window class's own use, so this one cannot clash
// with a system message.
constexpr uint32_t WM_LOOKUP = WM_USER + 10;

class TSampleBaseForm : public TForm {
  ORM_CLASS_NO_PROPERTIES(TSampleBaseForm, TForm)
 public:
  explicit TSampleBaseForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    d.Self()
        .Set("Name", "frmSample")
        .Set("Caption", "Sample")
        .Set("ClientWidth", 400)
        .Set("ClientHeight", 300)
        .Set("Position", "poScreenCenter")
        .Set("KeyPreview", true)
        .Set("Font.Name", "宋体")
        .Set("Font.Height", -13)
        .On("OnKeyDown", "FormKeyDown")
        .On("OnKeyPress", "FormKeyPress")
        .On("OnCreate", "FormCreate");
    // Member initializers run before this body, so the pointer Add stores in pnlTop stays set, and
    // the next two lines can pass it on as the parent.
    d.Add(pnlTop, "pnlTop", this).Set("Align", "alTop").Set("Height", 60).Set("Caption", "");
    d.Add(edFirst, "edFirst", pnlTop).Set("Left", 8).Set("Top", 8).Set("Hint", "[F2]First|first");
    d.Add(edSecond, "edSecond", pnlTop).Set("Left", 140).Set("Top", 8);
    d.Add(Status, "Status", this).With([](TStatusBar& s) {
      s.Panels().Add(40, "Browse");
      s.Panels().Add(400);
    });
    // The On calls above refer to these handlers by name, so both spellings must match. The
    // methods are virtual, so an override in a derived form is what the pointers reach.
    d.Handler("FormKeyDown", &TSampleBaseForm::FormKeyDown);
    d.Handler("FormKeyPress", &TSampleBaseForm::FormKeyPress);
    d.Handler("FormCreate", &TSampleBaseForm::FormCreate);
  }

  TPanel* pnlTop = nullptr;
  TEdit* edFirst = nullptr;
  TEdit* edSecond = nullptr;
  TStatusBar* Status = nullptr;

  // Holds the codes as they arrived, including a key that is then swallowed.
  std::vector<uint16_t> previewedKeys;
  int createCount = 0;
  // What the next previewed key does: swallow it, or leave it alone.
  uint16_t swallowKey = 0;

  virtual void FormCreate(TObject*) { ++createCount; }
  virtual void FormKeyDown(TObject*, uint16_t& key, TShiftState) {
    previewedKeys.push_back(key);
    // Writing 0 through the reference swallows the key. With swallowKey at its default 0 this
    // changes nothing.
    if (key == swallowKey) key = 0;
  }
  // Enter works as Tab everywhere but in memos.
  virtual void FormKeyPress(TObject*, TKeyChar& key) {
    if (key != 13) return;
    // With no active control the cast gives null, and Enter still moves on.
    if (dynamic_cast<TCustomMemo*>(ActiveControl())) return;
    // The character is cleared so that the focused control does not get the Enter as well.
    key = 0;
    // Two zero parameters ask for the next control in tab order.
    Perform(WM_NEXTDLGCTL, 0, 0);
  }
};

class TSampleForm : public TSampleBaseForm {
  ORM_CLASS_NO_PROPERTIES(TSampleForm, TSampleBaseForm)
 public:
  explicit TSampleForm(TComponent* owner) : TSampleBaseForm(owner) {
    TDesigner d(this);
    // edSecond already exists here because the base constructor has finished. Tab order now
    // differs from the layout, where edFirst stands at the left.
    d.Change(edSecond).Set("TabOrder", 0);  // the derived design puts edSecond first
    d.Add(pgMain, "pgMain", this).Set("Align", "alClient").Set("TabStop", false);
    d.Add(tbsOne, "tbsOne", pgMain).Set("Caption", "One");
    d.Add(edThird, "edThird", tbsOne).Set("Left", 8).Set("Top", 8).On("OnExit", "edThirdExit");
    d.Add(chkFlag, "chkFlag", tbsOne).Set("Left", 8).Set("Top", 40).Set("Caption", "Flag");
    d.Add(memNotes, "memNotes", tbsOne).Set("Left", 8).Set("Top", 64).Set("Height", 40);
    d.Add(tbsTwo, "tbsTwo", pgMain).Set("Caption", "Two");
    d.Add(edFourth, "edFourth", tbsTwo).Set("Left", 8).Set("Top", 8);
    d.Add(tbsHidden, "tbsHidden", pgMain).Set("Caption", "Hidden").Set("TabVisible", false);
    // The index is set after the pages are added, since it refers to one of them: 0 is tbsOne.
    d.Change(pgMain).Set("ActivePageIndex", 0).On("OnChanging", "pgMainChanging");
    d.Add(pnlButtons, "pnlButtons", this).Set("Align", "alBottom").Set("Height", 41);
    d.Add(btnOK, "btnOK", pnlButtons).Set("Caption", "OK").On("OnClick", "btnOKClick");
    d.Add(btnCancel, "btnCancel", pnlButtons).Set("Caption", "Cancel").Set("Left", 90);
    d.Add(MainMenu, "MainMenu");
    d.Add(MenuFile, "MenuFile", MainMenu).Set("Caption", "&File");
    d.Add(miSave, "miSave", MenuFile)
        .Set("Caption", "&Save")
        .On("OnClick", "miSaveClick")
        .With([](TMenuItem& m) { m.SetShortCut(TextToShortCut("F5")); });
    d.Add(popLookup, "popLookup");
    d.Add(miLookup, "miLookup", popLookup)
        .Set("Caption", "F2 Lookup")
        .On("OnClick", "miLookupClick");
    // edThird was made before popLookup, so the menu can be attached only now.
    d.Change(edThird).With([this](TEdit& e) { e.SetPopupMenu(popLookup); });
    d.Self().With([this](TSampleForm& f) { f.SetMenu(MainMenu); });
    d.Handler("edThirdExit", &TSampleForm::edThirdExit);
    d.Handler("btnOKClick", &TSampleForm::btnOKClick);
    d.Handler("miSaveClick", &TSampleForm::miSaveClick);
    d.Handler("miLookupClick", &TSampleForm::miLookupClick);
    d.Handler("pgMainChanging", &TSampleForm::pgMainChanging);
  }

  TPageControl* pgMain = nullptr;
  TTabSheet* tbsOne = nullptr;
  TTabSheet* tbsTwo = nullptr;
  TTabSheet* tbsHidden = nullptr;
  TEdit* edThird = nullptr;
  TCheckBox* chkFlag = nullptr;
  TMemo* memNotes = nullptr;
  TEdit* edFourth = nullptr;
  TPanel* pnlButtons = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* MenuFile = nullptr;
  TMenuItem* miSave = nullptr;
  TPopupMenu* popLookup = nullptr;
  TMenuItem* miLookup = nullptr;

  int saveCount = 0;
  bool allowPageChange = true;
  bool refuseExit = false;  // edThird takes the focus back when it is left
  // One entry for each lookup message, in order of arrival: the component's name, or "(none)".
  std::vector<std::string> lookups;

  void edThirdExit(TObject*) {
    // The exit is under way when this runs, so it is undone by asking for the focus again.
    if (refuseExit) edThird->SetFocus();
  }
  void miSaveClick(TObject*) { ++saveCount; }
  // What the OK button runs (tests set it).
  std::function<void()> onOK;
  void btnOKClick(TObject*) {
    // Calling an empty std::function throws, so an unset onOK has to be skipped.
    if (onOK) onOK();
  }
  // The pop-up item sends the lookup message with the control it was opened on.
  void miLookupClick(TObject*) { SendMessage(this, WM_LOOKUP, 0, 0, popLookup->PopupComponent()); }
  void pgMainChanging(TObject*, bool& allow) { allow = allowPageChange; }

  void WndProc(TMessage& message) override {
    if (message.Msg == WM_LOOKUP) {
      // The cast gives null both for a message without an object and for an object that is not a
      // component.
      auto* control = dynamic_cast<TComponent*>(message.Object.Get());
      lookups.push_back(control ? control->Name() : "(none)");
      return;
    }
    TSampleBaseForm::WndProc(message);
  }
};

// A modal dialog: a value that must not be empty, a default OK button and a cancel button.
// WM_USER + 11 counts posted notes.
class TSampleDialog : public TForm {
  ORM_CLASS_NO_PROPERTIES(TSampleDialog, TForm)
 public:
  explicit TSampleDialog(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    d.Self()
        .Set("Name", "dlgValue")
        .Set("Caption", "Value")
        .Set("BorderStyle", "bsDialog")
        .Set("KeyPreview", true)
        .On("OnCloseQuery", "FormCloseQuery")
        .On("OnClose", "FormClose");
    d.Add(edValue, "edValue", this).Set("Left", 8).Set("Top", 8);
    // Result 1 is mrOk, the value FormCloseQuery tests for, and 2 on the next button is mrCancel.
    // Default and Cancel tie the buttons to Enter and Escape.
    d.Add(btnOK, "btnOK", this).Set("Caption", "OK").Set("ModalResult", 1).Set("Default", true);
    d.Add(btnCancel, "btnCancel", this)
        .Set("Caption", "Cancel")
        .Set("ModalResult", 2)
        .Set("Cancel", true);
    d.Handler("FormCloseQuery", &TSampleDialog::FormCloseQuery);
    d.Handler("FormClose", &TSampleDialog::FormClose);
  }

  TEdit* edValue = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  // FormClose hands this on as the action. With caHide the dialog object outlives its closing, so
  // edValue and notes can still be read.
  TCloseAction closeAction = TCloseAction::caHide;
  int notes = 0;

  void FormCloseQuery(TObject*, bool& canClose) {
    // Returning early leaves canClose as it came. Leaving with Cancel and an empty edit gives
    // mrCancel, so the dialog closes without a message.
    if (ModalResult() != mrOk || !edValue->Text().empty()) return;
    MessageDlg("Value required", TMsgDlgType::mtError, mbOKOnly);
    // The message box has been answered by now, so the focus goes to the edit to be filled.
    edValue->SetFocus();
    canClose = false;
  }
  void FormClose(TObject*, TCloseAction& action) { action = closeAction; }
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_USER + 11) {
      ++notes;
      return;
    }
    TForm::WndProc(message);
  }
};

}  // namespace sample
