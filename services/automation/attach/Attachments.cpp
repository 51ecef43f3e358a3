/*
 * Lets a user list, add, open and delete the files attached to one record. The application server
 * holds the list of names, reached through the AttachList, AttachAdd and AttachRemove counters,
 * while the files lie in a folder derived from the record's key. Init stores the record, and
 * ShowModal then builds a window for it, so Init has to come first. Adding and deleting change the
 * server's row before the file, and the window reads its list from the server again afterwards.
 */
#include "services/automation/attach/Attachments.h"

#include <filesystem>

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/automation/Session.h"
#include "services/workcenter/Arguments.h"
#include "services/workcenter/WorkManager.h"

namespace automation {

using namespace vcl;
namespace fs = std::filesystem;
using workcenter::ElementText;

namespace {

// Writes each byte as two digits, so "K1" becomes "4b31". Keys may hold characters a folder name
// cannot, and different keys still give different names, even where the file system ignores case.
std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

}  // namespace

// Existing attachments are found only through this path, so changing the order or the encoding of
// its parts would cut records off from their files.
std::string AttachTarget::RecordFolder() const {
  return (fs::path(win::ToNativePath(folder)) / Hex(company) / Hex(program) / Hex(keys)).string();
}

TfrmAttach::TfrmAttach(TComponent* owner) : TServiceDialog(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmAttach")
      .Set("Caption", "附件")
      .Set("ClientWidth", 420)
      .Set("ClientHeight", 300);
  d.Add(pnlAdd, "pnlAdd", this).Set("Align", "alTop").Set("Height", 36).Set("Caption", "");
  d.Add(edFile, "edFile", pnlAdd).Set("Left", 8).Set("Top", 6).Set("Width", 320);
  d.Add(btnAdd, "btnAdd", pnlAdd)
      .Set("Left", 336)
      .Set("Top", 4)
      .Set("Caption", "加入")
      .Set("Default", true)
      .On("OnClick", "btnAddClick");
  d.Add(btnOpen, "btnOpen", pnlButtons)
      .Set("Align", "alLeft")
      .Set("Width", 86)
      .Set("Caption", "打开")
      .On("OnClick", "btnOpenClick");
  d.Add(btnDelete, "btnDelete", pnlButtons)
      .Set("Align", "alLeft")
      .Set("Width", 86)
      .Set("Caption", "删除")
      .On("OnClick", "btnDeleteClick");
  // One button closes the window; nothing is left to cancel. Enter adds the typed file.
  d.Change(btnOK).Set("Caption", "关闭").Set("Cancel", true).Set("Default", false);
  d.Change(btnCancel).Set("Visible", false);
  d.Add(lbFiles, "lbFiles", this).Set("Align", "alClient").On("OnDblClick", "btnOpenClick");
  // Ties the handler names given to On above to the methods; btnOpenClick serves both the button
  // and a double click in the list.
  d.Handler("btnAddClick", &TfrmAttach::btnAddClick);
  d.Handler("btnOpenClick", &TfrmAttach::btnOpenClick);
  d.Handler("btnDeleteClick", &TfrmAttach::btnDeleteClick);
}

// Must run before the window is shown, as every handler works on target_.
void TfrmAttach::Start(AttachTarget target) {
  target_ = std::move(target);
  SetCaption("附件 - " + target_.program + " " + target_.keys);
  Reload();
}

// The server reads these by position, and the add and remove calls begin with the same three
// values.
core::Variant TfrmAttach::RecordKey() const {
  return core::VarArrayOf({target_.company, target_.program, target_.keys});
}

// Shows the server's rows, not the folder's content, so a file without a row stays invisible. An
// answer that is no array leaves the list empty, and the index is then -1.
void TfrmAttach::Reload() {
  core::Variant rows = RequireSession()->Counter("AttachList", RecordKey());
  lbFiles->Items().Clear();
  if (rows.IsArray())
    for (const core::Variant& row : rows.Elements()) lbFiles->Items().Add(ElementText(row, 0));
  lbFiles->SetItemIndex(lbFiles->Items().Count() > 0 ? 0 : -1);
}

// Gives an empty text when nothing is selected, which the open and delete handlers take as nothing
// to do.
std::string TfrmAttach::SelectedFile() const {
  int index = lbFiles->ItemIndex();
  return index >= 0 ? lbFiles->Items()[index] : "";
}

void TfrmAttach::btnAddClick(TObject*) {
  fs::path source = win::ToNativePath(core::Trim(edFile->Text()));
  std::error_code error;
  // The overload with an error code does not throw on an unreadable path; a folder is turned down
  // as well.
  if (source.empty() || !fs::is_regular_file(source, error)) {
    MessageDlg("找不到文件: " + edFile->Text(), TMsgDlgType::mtError, mbOKOnly);
    return;
  }
  std::string name = source.filename().string();
  // The row comes first, so a name already attached is refused before its file could be
  // overwritten. The answer 0 means added and 1 means the name exists.
  int answer = RequireSession()
                   ->Counter("AttachAdd", core::VarArrayOf({target_.company, target_.program,
                                                            target_.keys, name, target_.user}))
                   .AsInteger();
  if (answer != 0) {
    MessageDlg(answer == 1 ? "附件 " + name + " 已经存在!" : "附件 " + name + " 无法加入!",
               TMsgDlgType::mtError, mbOKOnly);
    return;
  }
  // A failure here needs no test of its own: without the folder the copy fails and sets error
  // again. Overwriting replaces a file left behind without a row.
  fs::create_directories(target_.RecordFolder(), error);
  fs::copy_file(source, fs::path(target_.RecordFolder()) / name,
                fs::copy_options::overwrite_existing, error);
  if (error) {
    // Without its file the row would promise what is not there.
    RequireSession()->Counter(
        "AttachRemove", core::VarArrayOf({target_.company, target_.program, target_.keys, name}));
    MessageDlg("附件 " + name + " 无法复制: " + error.message(), TMsgDlgType::mtError, mbOKOnly);
  }
  edFile->SetText("");
  Reload();
}

void TfrmAttach::btnOpenClick(TObject*) {
  std::string name = SelectedFile();
  if (!name.empty()) win::ShellExecute("open", (fs::path(target_.RecordFolder()) / name).string());
}

void TfrmAttach::btnDeleteClick(TObject*) {
  std::string name = SelectedFile();
  if (name.empty() ||
      MessageDlg("确定要删除附件 " + name + " 吗?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  RequireSession()->Counter(
      "AttachRemove", core::VarArrayOf({target_.company, target_.program, target_.keys, name}));
  std::error_code error;
  // A failed removal is not reported. The row is already gone, so the file no longer shows, and
  // adding the same name later overwrites it.
  fs::remove(fs::path(target_.RecordFolder()) / name, error);
  Reload();
}

Attachments::Attachments(std::string folder) {
  target_.folder = std::move(folder);
  // Arguments go by position: company, user, program, keys, key names. The lambdas hold this, so
  // the object must not be moved once built.
  AddMethod("Init", [this](core::Params& p) {
    const core::Variant& args = p[0];
    target_.company = ElementText(args, 0);
    target_.user = ElementText(args, 1);
    target_.program = ElementText(args, 2);
    target_.keys = ElementText(args, 3);
    target_.keyNames = ElementText(args, 4);
    return core::Variant(true);
  });
  AddProperty(
      "ParentHandle", [this](core::Params&) { return core::Variant(parentHandle_); },
      [this](const core::Variant& v) { parentHandle_ = v.AsInt64(); });
  AddMethod("ShowModal", [this](core::Params&) {
    // Without a program and keys the folder would not point at one record.
    if (target_.program.empty() || target_.keys.empty())
      throw core::EOleException("Init names no record");
    // Each call gets a new window with its own copy of the target, freed when the call ends.
    core::Owned<TfrmAttach> window(Create<TfrmAttach>(nullptr));
    window->Start(target_);
    return core::Variant(static_cast<int32_t>(window->ShowModal()));
  });
}

void RegisterAttachClass() {
  core::RegisterOleClass(kAttachClass, [] {
    // The settings are read whenever an object is created, not at registration, so each object
    // takes the folder configured at that moment.
    return std::make_shared<Attachments>(workcenter::InstalledWorkManagerSettings().attachFolder);
  });
}

}  // namespace automation
