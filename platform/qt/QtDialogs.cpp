/*
 * Shows message dialogs as Qt message boxes. A request's button set is translated through one
 * table into Qt's standard buttons, the box runs modally, and the clicked button goes back through
 * the same table to a modal result. InstallQtDialogs hands the service to the application.
 */
#include "platform/qt/QtDialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/QtPainting.h"
#include "platform/qt/QtWidgetSet.h"

namespace qtws {

using namespace vcl;

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
  }
  // Reached for a value outside the enumeration.
  return QMessageBox::NoIcon;
}

struct ButtonInfo {
  TMsgDlgBtn button;
  QMessageBox::StandardButton standard;
};

// In the order the buttons stand on the dialog; the first requested one is the default.
constexpr ButtonInfo kButtons[] = {
    {TMsgDlgBtn::mbOK, QMessageBox::Ok},
    {TMsgDlgBtn::mbYes, QMessageBox::Yes},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll},
    {TMsgDlgBtn::mbNo, QMessageBox::No},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore},
    {TMsgDlgBtn::mbAll, QMessageBox::YesAll},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help},
};

// Without an owner in the request the active form is used. The result is null when there is no
// form or the widget set is not the Qt one, and the box then has no parent.
QWidget* OwnerWindow(const TMessageDialogRequest& request) {
  auto* widgets = dynamic_cast<TQtWidgetSet*>(&Application().WidgetSet());
  TCustomForm* owner = request.owner.Get();
  if (!owner) owner = Application().Screen().ActiveForm();
  return widgets && owner ? widgets->WidgetOf(*owner) : nullptr;
}

}  // namespace

TModalResult TQtDialogService::ShowMessageDialog(const TMessageDialogRequest& request) {
  QMessageBox box(IconOf(request.type), ToQString(request.caption), ToQString(request.text),
                  QMessageBox::NoButton, OwnerWindow(request));
  // The box keeps Qt's font unless a name or a charset is asked for; a height of 0 then becomes
  // -12.
  if (!request.fontName.empty() || request.fontCharset != DEFAULT_CHARSET)
    box.setFont(ToQFont(request.fontName, request.fontHeight ? request.fontHeight : -12,
                        request.fontCharset, false));
  QMessageBox::StandardButton first = QMessageBox::NoButton;
  // The table order decides, not the request: No and Cancel together make No the default.
  for (const ButtonInfo& info : kButtons) {
    if (!(request.buttons & DlgButton(info.button))) continue;
    box.addButton(info.standard);
    if (first == QMessageBox::NoButton) first = info.standard;
  }
  // A request without any known button still gets OK, which the table below maps back like a
  // requested one.
  if (first == QMessageBox::NoButton) {
    box.addButton(QMessageBox::Ok);
    first = QMessageBox::Ok;
  }
  box.setDefaultButton(first);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Qt reports no button when the box was closed without one, which counts as cancel.
  if (!clicked) return mrCancel;
  QMessageBox::StandardButton chosen = box.standardButton(clicked);
  for (const ButtonInfo& info : kButtons)
    if (info.standard == chosen) return ButtonResult(info.button);
  return mrCancel;
}

void InstallQtDialogs(TApplication& application) {
  // Ownership of the service passes to the application.
  application.SetDialogs(std::make_unique<TQtDialogService>());
}

}  // namespace qtws
