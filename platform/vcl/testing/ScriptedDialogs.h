#pragma once
// A dialog service for tests: answers every modal thing from a script and records what was
// shown. A dialog the script does not expect fails the running test with its text.
//
//   auto& dialogs = vcl::testing::TScriptedDialogs::Install(app);
//   dialogs.AnswerMessage(vcl::mrYes);                        // the next message dialog
//   dialogs.AnswerWindow<TConfirmForm>([&](TConfirmForm& f) {  // the next ShowModal
//     driver.TypeInto(*f.edDate, "20240105");
//     driver.Click(*f.btnOK);
//   });
//   ... act ...
//   EXPECT_EQ(dialogs.Shown().at(0).text, "Saved");
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

namespace vcl::testing {

// One dialog as the user saw it.
struct TShownDialog {
  enum class Kind { Message, MessageBox, Window, SaveDialog };
  Kind kind = Kind::Message;
  std::string text;  // message text; for a window its caption
  std::string caption;
  TMsgDlgType type = TMsgDlgType::mtCustom;
  TMsgDlgButtons buttons = 0;
  unsigned flags = 0;  // message boxes
  std::string fontName;
  int fontCharset = DEFAULT_CHARSET;
  std::string windowName;        // windows: the component name
  std::string windowClass;       // windows: the class name
  TModalResult result = mrNone;  // the answer given
};

class TScriptedDialogs : public TDialogService {
 public:
  // Installs a fresh script into the application and returns it (the application owns it).
  static TScriptedDialogs& Install(TApplication& application);
  ~TScriptedDialogs() override;

  // The next message dialog or message box is answered with this modal result (message
  // boxes get the answer of the same number: mrOk is IDOK ...).
  TScriptedDialogs& AnswerMessage(TModalResult result);
  // The next modal window closes with this modal result.
  TScriptedDialogs& AnswerWindow(TModalResult result);
  // The next modal window is handed to `act` while it is shown (act as a user: type, click
  // OK); the run ends when the window's modal result closes it. A window that stays open
  // takes the next window answer.
  TScriptedDialogs& AnswerWindow(std::function<void(TCustomForm&)> act);
  template <class T>
  TScriptedDialogs& AnswerWindow(std::function<void(T&)> act) {
    return AnswerWindowOf(T::StaticClassName(),
                          [act](TCustomForm& form) { act(static_cast<T&>(form)); });
  }
  // The next save dialog returns this file name (an empty name: the user cancelled).
  TScriptedDialogs& AnswerSave(std::string fileName);

  const std::vector<TShownDialog>& Shown() const { return shown_; }
  // The texts of every message dialog and message box, in order.
  std::vector<std::string> MessageTexts() const;
  size_t PendingAnswers() const { return answers_.size(); }
  void ClearShown() { shown_.clear(); }

  TModalResult ShowMessageDialog(const TMessageDialogRequest& request) override;
  int ShowMessageBox(const TMessageBoxRequest& request) override;
  TModalResult RunModal(TCustomForm& form) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;

 private:
  struct Answer {
    TShownDialog::Kind kind;
    TModalResult result = mrNone;
    std::function<void(TCustomForm&)> act;
    std::string windowClass;  // required class of the window, when given
    std::string fileName;
  };
  TScriptedDialogs& AnswerWindowOf(std::string windowClass, std::function<void(TCustomForm&)> act);
  // Takes the next answer when it is of this kind; fails the test with `what` otherwise.
  bool TakeAnswer(TShownDialog::Kind kind, const std::string& what, Answer& answer);

  std::deque<Answer> answers_;
  std::vector<TShownDialog> shown_;
};

}  // namespace vcl::testing
