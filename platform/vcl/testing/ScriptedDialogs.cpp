/*
 * Plays the user's part in modal dialogs during a test. The Answer... methods queue replies in
 * answers_, and when the application opens a dialog, the matching override takes the front reply
 * through TakeAnswer, applies it and records the dialog in shown_. Replies are used strictly in
 * the order they were queued, so a test must queue them in the order the dialogs will appear. A
 * dialog with no fitting reply fails the test and is cancelled, which lets the code under test run
 * on.
 */
#include "platform/vcl/testing/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace vcl::testing {

namespace {

const char* KindName(TShownDialog::Kind kind) {
  switch (kind) {
    case TShownDialog::Kind::Message: return "message";
    case TShownDialog::Kind::MessageBox: return "message box";
    case TShownDialog::Kind::Window: return "modal window";
    case TShownDialog::Kind::SaveDialog: return "save dialog";
  }
  return "";
}

}  // namespace

TScriptedDialogs& TScriptedDialogs::Install(TApplication& application) {
  auto script = std::make_unique<TScriptedDialogs>();
  // The reference is taken before the move: afterwards script is null, while the object itself
  // stays where it is.
  TScriptedDialogs& result = *script;
  application.SetDialogs(std::move(script));
  return result;
}

// Leftover answers mean that an expected dialog never appeared, so each one fails the test when
// the script is destroyed.
TScriptedDialogs::~TScriptedDialogs() {
  for (const Answer& answer : answers_)
    ADD_FAILURE() << "A scripted answer for a " << KindName(answer.kind) << " was never used";
}

TScriptedDialogs& TScriptedDialogs::AnswerMessage(TModalResult result) {
  answers_.push_back({TShownDialog::Kind::Message, result, {}, {}, {}});
  return *this;
}

TScriptedDialogs& TScriptedDialogs::AnswerWindow(TModalResult result) {
  answers_.push_back({TShownDialog::Kind::Window, result, {}, {}, {}});
  return *this;
}

TScriptedDialogs& TScriptedDialogs::AnswerWindow(std::function<void(TCustomForm&)> act) {
  // An empty class name turns off the class check in RunModal, so this answer fits any modal
  // window.
  return AnswerWindowOf("", std::move(act));
}

TScriptedDialogs& TScriptedDialogs::AnswerWindowOf(std::string windowClass,
                                                   std::function<void(TCustomForm&)> act) {
  answers_.push_back(
      {TShownDialog::Kind::Window, mrNone, std::move(act), std::move(windowClass), {}});
  return *this;
}

TScriptedDialogs& TScriptedDialogs::AnswerSave(std::string fileName) {
  answers_.push_back({TShownDialog::Kind::SaveDialog, mrNone, {}, {}, std::move(fileName)});
  return *this;
}

std::vector<std::string> TScriptedDialogs::MessageTexts() const {
  std::vector<std::string> texts;
  for (const TShownDialog& d : shown_)
    if (d.kind == TShownDialog::Kind::Message || d.kind == TShownDialog::Kind::MessageBox)
      texts.push_back(d.text);
  return texts;
}

bool TScriptedDialogs::TakeAnswer(TShownDialog::Kind kind, const std::string& what,
                                  Answer& answer) {
  // Message boxes take message answers.
  TShownDialog::Kind wanted =
      kind == TShownDialog::Kind::MessageBox ? TShownDialog::Kind::Message : kind;
  if (answers_.empty()) {
    ADD_FAILURE() << "Unexpected " << KindName(kind) << ": " << what;
    return false;
  }
  // A mismatch leaves the answer in the queue. If a window answer is in front and a message
  // appears, the message fails and the next window can still take that answer.
  if (answers_.front().kind != wanted) {
    ADD_FAILURE() << "Expected a " << KindName(answers_.front().kind) << " but a " << KindName(kind)
                  << " was shown: " << what;
    return false;
  }
  answer = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

TModalResult TScriptedDialogs::ShowMessageDialog(const TMessageDialogRequest& request) {
  TShownDialog shown;
  shown.kind = TShownDialog::Kind::Message;
  shown.text = request.text;
  shown.caption = request.caption;
  shown.type = request.type;
  shown.buttons = request.buttons;
  shown.fontName = request.fontName;
  shown.fontCharset = request.fontCharset;
  Answer answer;
  shown.result = TakeAnswer(shown.kind, request.text, answer) ? answer.result : mrCancel;
  shown_.push_back(shown);
  return shown.result;
}

int TScriptedDialogs::ShowMessageBox(const TMessageBoxRequest& request) {
  TShownDialog shown;
  shown.kind = TShownDialog::Kind::MessageBox;
  shown.text = request.text;
  shown.caption = request.caption;
  shown.flags = request.flags;
  Answer answer;
  shown.result = TakeAnswer(shown.kind, request.text, answer) ? answer.result : IDCANCEL;
  shown_.push_back(shown);
  return shown.result;
}

// Applies window answers until the window's modal run is over. Posted messages are
// processed before and after each answer, as the modal loop would.
TModalResult TScriptedDialogs::RunModal(TCustomForm& form) {
  core::Weak<TCustomForm> self(&form);
  TApplication& app = Application();
  TShownDialog shown;
  shown.kind = TShownDialog::Kind::Window;
  shown.text = form.Caption();
  shown.caption = form.Caption();
  shown.windowName = form.Name();
  shown.windowClass = form.ClassName();
  // The window is recorded before any answer runs, so dialogs opened by its handlers follow it in
  // shown_. They may make the vector reallocate, which is why finish goes by index and holds no
  // reference.
  size_t index = shown_.size();
  shown_.push_back(shown);
  auto finish = [&](TModalResult result) {
    shown_[index].result = result;
    return result;
  };
  for (;;) {
    app.ProcessMessages();
    // Handlers run by ProcessMessages may destroy the form. The weak pointer must be tested before
    // form is touched again.
    if (!self) return finish(mrCancel);
    // Read before TryEndModal, because ending the modal run may destroy the form and its result
    // could then no longer be asked for.
    TModalResult before = form.ModalResult();
    if (form.TryEndModal()) return finish(self ? form.ModalResult() : before);
    Answer answer;
    std::string what =
        std::string(form.ClassName()) + " " + form.Name() + " \"" + form.Caption() + "\"";
    // Without an answer nothing would close the window, so the run ends as cancelled instead of
    // looping on.
    if (!TakeAnswer(TShownDialog::Kind::Window, what, answer)) return finish(mrCancel);
    // The check has to come before act: the typed AnswerWindow casts the form to its class without
    // testing it. The answer is already off the queue here, so a wrong window uses it up.
    if (!answer.windowClass.empty() && answer.windowClass != form.ClassName()) {
      ADD_FAILURE() << "Expected a modal " << answer.windowClass << " but " << what << " was shown";
      return finish(mrCancel);
    }
    // Answers given as a plain modal result have no act. If act leaves the window open, the loop
    // comes round and takes the next answer for the same window.
    if (answer.act)
      answer.act(form);
    else
      form.SetModalResult(answer.result);
    app.ProcessMessages();
    if (!self) return finish(mrCancel);
    before = form.ModalResult();
    if (form.TryEndModal()) return finish(self ? form.ModalResult() : before);
  }
}

bool TScriptedDialogs::ExecuteSaveDialog(TSaveDialog& dialog) {
  TShownDialog shown;
  shown.kind = TShownDialog::Kind::SaveDialog;
  shown.text = dialog.Title();
  shown.caption = dialog.Title();
  Answer answer;
  // An empty file name counts as cancelling: the dialog keeps the name it had and the result is
  // mrCancel.
  bool chosen = TakeAnswer(shown.kind, dialog.Title(), answer) && !answer.fileName.empty();
  if (chosen) dialog.SetFileName(answer.fileName);
  shown.result = chosen ? mrOk : mrCancel;
  shown_.push_back(shown);
  return chosen;
}

}  // namespace vcl::testing
