#pragma once
// The dialog service: every modal thing goes through it — message dialogs, the system
// message box, modal runs of windows and save dialogs. The standard service builds message
// dialogs as windows and runs the modal loop on the message queue; tests install a service
// that answers from a script.
#include <string>

#include "platform/vcl/Forms.h"

namespace vcl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = unsigned;  // bit i = TMsgDlgBtn i
constexpr TMsgDlgButtons DlgButton(TMsgDlgBtn b) { return 1u << static_cast<unsigned>(b); }
constexpr TMsgDlgButtons mbOKOnly = DlgButton(TMsgDlgBtn::mbOK);
constexpr TMsgDlgButtons mbOKCancel = DlgButton(TMsgDlgBtn::mbOK) | DlgButton(TMsgDlgBtn::mbCancel);
constexpr TMsgDlgButtons mbYesNo = DlgButton(TMsgDlgBtn::mbYes) | DlgButton(TMsgDlgBtn::mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | DlgButton(TMsgDlgBtn::mbCancel);

// The modal result a button gives, and the name of a dialog type ("Warning" ...).
TModalResult ButtonResult(TMsgDlgBtn button);
const char* MsgDlgTypeName(TMsgDlgType type);
// The caption a message dialog gets when none is given.
std::string DefaultDialogCaption(TMsgDlgType type);

// System message box flags and answers.
constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02,
                   MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05,
                   MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10,
                   MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                   MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

struct TMessageDialogRequest {
  std::string text;
  TMsgDlgType type = TMsgDlgType::mtInformation;
  TMsgDlgButtons buttons = mbOKOnly;
  std::string caption;  // empty: the caption of the type
  // The dialog's font; an empty name keeps the default font.
  std::string fontName;
  int fontCharset = DEFAULT_CHARSET;
  int fontHeight = 0;
  core::Weak<TCustomForm> owner;
};

struct TMessageBoxRequest {
  std::string text;
  std::string caption;
  unsigned flags = MB_OK;
  core::Weak<TWinControl> owner;
};

class TSaveDialog;

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // Returns the modal result of the button chosen.
  virtual TModalResult ShowMessageDialog(const TMessageDialogRequest& request) = 0;
  // Returns IDOK, IDCANCEL ...
  virtual int ShowMessageBox(const TMessageBoxRequest& request) = 0;
  // Runs a window that ShowModal has shown until its modal run is over; returns the
  // modal result.
  virtual TModalResult RunModal(TCustomForm& form) = 0;
  // Asks for a file name; true when the user chose one (stored in the dialog).
  virtual bool ExecuteSaveDialog(TSaveDialog& dialog) = 0;
};

// Message dialogs as windows of labels and buttons, modal runs on the application's message
// loop (HandleMessage until the modal result closes the window), save dialogs by the
// widget set.
class TStandardDialogService : public TDialogService {
 public:
  TModalResult ShowMessageDialog(const TMessageDialogRequest& request) override;
  int ShowMessageBox(const TMessageBoxRequest& request) override;
  TModalResult RunModal(TCustomForm& form) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;
};

// Builds the window of a message dialog: the text and one button per requested button, the
// default button first in the order OK, Yes, No, Cancel ....
TForm* CreateMessageDialog(const TMessageDialogRequest& request);

// A message dialog with the type's caption.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext = 0);
TModalResult ShowMessageDialog(const TMessageDialogRequest& request);
// A plain message with an OK button and the application's title.
void ShowMessage(const std::string& text);
// The system message box, owned by a window (or none).
int MessageBox(TWinControl* owner, const std::string& text, const std::string& caption,
               unsigned flags);

enum class TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofNoReadOnlyReturn
};
using TOpenOptions = unsigned;

class TSaveDialog : public TComponent {
  ORM_CLASS(TSaveDialog)
 public:
  explicit TSaveDialog(TComponent* owner);

  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int index) { filterIndex_ = index; }
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& dir) { initialDir_ = dir; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions options) { options_ = options; }

  // Asks the user through the dialog service; a chosen name without extension gets the
  // default extension.
  bool Execute();

 private:
  std::string fileName_, defaultExt_, filter_, initialDir_, title_;
  int filterIndex_ = 1;
  TOpenOptions options_ = 0;
};

}  // namespace vcl
