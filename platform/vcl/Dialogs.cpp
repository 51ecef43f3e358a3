/*
 * Turns requests for message dialogs, message boxes and save dialogs into calls on the
 * application's dialog service, and supplies the standard service. MessageDlg and ShowMessage fill
 * a request and pass it to the free ShowMessageDialog, which settles the caption before the
 * installed service sees it. The standard service translates a message box into the same kind of
 * request, so both end in CreateMessageDialog and a modal form. RunModal then pumps application
 * messages until the form agrees to end. The button table is shared by the result lookup and the
 * dialog builder.
 */
#include "platform/vcl/Dialogs.h"

#include <algorithm>

#include "platform/vcl/StdCtrls.h"

namespace vcl {

namespace {

struct ButtonInfo {
  TMsgDlgBtn button;
  const char* caption;
  TModalResult result;
};

// The order here is the left-to-right order on screen, whatever the order of bits in a request.
// Help carries mrNone, which is also what ButtonResult gives for a button outside the table.
constexpr ButtonInfo kButtons[] = {
    {TMsgDlgBtn::mbYes, "&Yes", mrYes},
    {TMsgDlgBtn::mbNo, "&No", mrNo},
    {TMsgDlgBtn::mbOK, "OK", mrOk},
    {TMsgDlgBtn::mbCancel, "Cancel", mrCancel},
    {TMsgDlgBtn::mbAbort, "&Abort", mrAbort},
    {TMsgDlgBtn::mbRetry, "&Retry", mrRetry},
    {TMsgDlgBtn::mbIgnore, "&Ignore", mrIgnore},
    {TMsgDlgBtn::mbAll, "&All", mrAll},
    {TMsgDlgBtn::mbNoToAll, "N&o to All", mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, "Yes to &All", mrYesToAll},
    {TMsgDlgBtn::mbHelp, "&Help", mrNone},
};

bool Has(TMsgDlgButtons buttons, TMsgDlgBtn b) { return buttons & DlgButton(b); }

}  // namespace

TModalResult ButtonResult(TMsgDlgBtn button) {
  for (const ButtonInfo& info : kButtons)
    if (info.button == button) return info.result;
  return mrNone;
}

const char* MsgDlgTypeName(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: return "Custom";
  }
  // Reached only by a value outside the enumeration, for example one cast from an integer.
  return "";
}

std::string DefaultDialogCaption(TMsgDlgType type) {
  if (type == TMsgDlgType::mtCustom) return Application().Title();
  return MsgDlgTypeName(type);
}

// The form is created without an owner, so the caller must release it; the standard service does
// so by holding it in core::Owned.
TForm* CreateMessageDialog(const TMessageDialogRequest& request) {
  TForm* dialog = Create<TForm>(nullptr);
  dialog->SetName("MessageDialog");
  dialog->SetBorderStyle(TFormBorderStyle::bsDialog);
  dialog->SetPosition(TPosition::poScreenCenter);
  dialog->SetCaption(request.caption.empty() ? DefaultDialogCaption(request.type)
                                             : request.caption);
  // The font name switches the whole block: without one, the charset and height of the request are
  // ignored too. A height of 0 keeps the form's own height.
  if (!request.fontName.empty()) {
    dialog->Font().SetName(request.fontName);
    dialog->Font().SetCharset(static_cast<TFontCharset>(request.fontCharset));
    if (request.fontHeight != 0) dialog->Font().SetHeight(request.fontHeight);
  }
  auto* message = new TLabel(dialog);
  message->SetName("Message");
  message->SetParent(dialog);
  message->SetCaption(request.text);
  message->SetLeft(16);
  message->SetTop(16);

  // An empty button set would leave the user nothing to press, so it becomes a single OK.
  TMsgDlgButtons buttons = request.buttons ? request.buttons : mbOKOnly;
  // Help stands for "no default" when neither OK nor Yes is requested. With Abort, Retry and
  // Ignore it is not in the set, so no button matches it below and none becomes the default.
  TMsgDlgBtn defaultButton = Has(buttons, TMsgDlgBtn::mbOK)    ? TMsgDlgBtn::mbOK
                             : Has(buttons, TMsgDlgBtn::mbYes) ? TMsgDlgBtn::mbYes
                                                               : TMsgDlgBtn::mbHelp;
  // Without Cancel or No the default button also takes the cancel role, so a dialog with just OK
  // has one button for both.
  TMsgDlgBtn cancelButton = Has(buttons, TMsgDlgBtn::mbCancel) ? TMsgDlgBtn::mbCancel
                            : Has(buttons, TMsgDlgBtn::mbNo)   ? TMsgDlgBtn::mbNo
                                                               : defaultButton;
  int left = 16;
  // Read after the caption is set, so that the buttons start 16 below the label as it then stands.
  int top = message->Top() + message->Height() + 16;
  for (const ButtonInfo& info : kButtons) {
    if (!Has(buttons, info.button)) continue;
    auto* button = new TButton(dialog);
    // A leading ampersand is left out of the component name: "&Yes" gives "ButtonYes".
    button->SetName(std::string("Button") +
                    (info.caption[0] == '&' ? info.caption + 1 : info.caption));
    button->SetParent(dialog);
    button->SetCaption(info.caption);
    button->SetModalResult(info.result);
    button->SetDefault(info.button == defaultButton);
    button->SetCancel(info.button == cancelButton);
    button->SetBounds(left, top, 75, 25);
    left += 75 + 8;
  }
  // After the loop, left is already 8 past the last button, so 8 more makes a margin of 16. Two
  // buttons end at 174, left is 182 and the width is at least 190; a longer text widens the form
  // instead.
  dialog->SetClientWidth(std::max(left + 8, message->Left() + message->Width() + 16));
  dialog->SetClientHeight(top + 25 + 16);
  return dialog;
}

TModalResult TStandardDialogService::ShowMessageDialog(const TMessageDialogRequest& request) {
  core::Owned<TForm> dialog(CreateMessageDialog(request));
  return dialog->ShowModal();
}

int TStandardDialogService::ShowMessageBox(const TMessageBoxRequest& request) {
  TMessageDialogRequest dialog;
  dialog.text = request.text;
  dialog.caption = request.caption;
  // The low four bits choose the buttons and the next four the icon. For example, MB_YESNO |
  // MB_ICONQUESTION is 0x24: 0x04 gives Yes and No, 0x20 gives mtConfirmation. Unlisted button
  // values fall back to OK, and a missing icon gives mtCustom.
  switch (request.flags & 0x0F) {
    case MB_OKCANCEL: dialog.buttons = mbOKCancel; break;
    case MB_ABORTRETRYIGNORE:
      dialog.buttons = DlgButton(TMsgDlgBtn::mbAbort) | DlgButton(TMsgDlgBtn::mbRetry) |
                       DlgButton(TMsgDlgBtn::mbIgnore);
      break;
    case MB_YESNOCANCEL: dialog.buttons = mbYesNoCancel; break;
    case MB_YESNO: dialog.buttons = mbYesNo; break;
    case MB_RETRYCANCEL:
      dialog.buttons = DlgButton(TMsgDlgBtn::mbRetry) | DlgButton(TMsgDlgBtn::mbCancel);
      break;
    default: dialog.buttons = mbOKOnly; break;
  }
  switch (request.flags & 0xF0) {
    case MB_ICONERROR: dialog.type = TMsgDlgType::mtError; break;
    case MB_ICONQUESTION: dialog.type = TMsgDlgType::mtConfirmation; break;
    case MB_ICONWARNING: dialog.type = TMsgDlgType::mtWarning; break;
    case MB_ICONINFORMATION: dialog.type = TMsgDlgType::mtInformation; break;
    default: dialog.type = TMsgDlgType::mtCustom; break;
  }
  // The answers of a message box have the numbers of the modal results.
  return ShowMessageDialog(dialog);
}

// Each pass handles messages first and then asks the form to end. TryEndModal may refuse, in which
// case the loop goes on.
TModalResult TStandardDialogService::RunModal(TCustomForm& form) {
  core::Weak<TCustomForm> self(&form);
  TApplication& app = Application();
  for (;;) {
    app.HandleMessage();
    // A message handler may have destroyed the form, so the weak pointer is tested before form is
    // touched again.
    if (!self) return mrCancel;
    // When the application is shutting down, a form without a result gets mrCancel, so that nested
    // modal loops can unwind. A result already chosen is kept.
    if (app.Terminated() && form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    // Saved before TryEndModal because the form may be gone afterwards. If it survives, its
    // current result is returned instead, since ending may have changed it.
    TModalResult result = form.ModalResult();
    if (form.TryEndModal()) return self ? form.ModalResult() : result;
  }
}

bool TStandardDialogService::ExecuteSaveDialog(TSaveDialog& dialog) {
  return Application().WidgetSet().ExecuteSaveDialog(dialog);
}

TModalResult ShowMessageDialog(const TMessageDialogRequest& request) {
  // Works on a copy, so the caller's request stays as it was and any installed service receives
  // the final caption.
  TMessageDialogRequest resolved = request;
  if (resolved.caption.empty()) resolved.caption = DefaultDialogCaption(request.type);
  return Application().Dialogs().ShowMessageDialog(resolved);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  TMessageDialogRequest request;
  request.text = text;
  request.type = type;
  request.buttons = buttons;
  return ShowMessageDialog(request);
}

// mtCustom is what brings in the application's title: DefaultDialogCaption treats that type apart
// from the named ones.
void ShowMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::mtCustom, mbOKOnly); }

// The caption is passed on as given. If it is empty, the standard service later derives one from
// the icon flags.
int MessageBox(TWinControl* owner, const std::string& text, const std::string& caption,
               unsigned flags) {
  TMessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.flags = flags;
  request.owner = owner;
  return Application().Dialogs().ShowMessageBox(request);
}

// These are the names a design can use with Set. Options is not among them and has to be set by a
// typed call, for instance through With.
ORM_PROPERTIES(TSaveDialog, TComponent) {
  p.String("FileName", &TSaveDialog::FileName, &TSaveDialog::SetFileName);
  p.String("DefaultExt", &TSaveDialog::DefaultExt, &TSaveDialog::SetDefaultExt);
  p.String("Filter", &TSaveDialog::Filter, &TSaveDialog::SetFilter);
  p.Integer("FilterIndex", &TSaveDialog::FilterIndex, &TSaveDialog::SetFilterIndex);
  p.String("InitialDir", &TSaveDialog::InitialDir, &TSaveDialog::SetInitialDir);
  p.String("Title", &TSaveDialog::Title, &TSaveDialog::SetTitle);
}

TSaveDialog::TSaveDialog(TComponent* owner) : TComponent(owner) {}

// A cancelled dialog returns before the name is touched. The default extension is stored without
// its dot, which is added here.
bool TSaveDialog::Execute() {
  if (!Application().Dialogs().ExecuteSaveDialog(*this)) return false;
  if (!defaultExt_.empty() && !fileName_.empty()) {
    size_t slash = fileName_.find_last_of("/\\");
    size_t dot = fileName_.find_last_of('.');
    // A dot counts only after the last separator. In "C:/a.b/report" the dot is at 4 and the slash
    // at 6, so "txt" is appended and gives "C:/a.b/report.txt". A name ending in a dot counts as
    // having an extension.
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension) fileName_ += "." + defaultExt_;
  }
  return true;
}

}  // namespace vcl
