#pragma once
// "AttachC.Class1": the attachments of one record. Init ([CompanyID, UserID, program, key
// text, key names, "1"]) names the record; ParentHandle is the owning window; ShowModal opens
// a window that lists the record's attachments (rows of the ATTACH table) and lets the user
// add a file (its copy is kept in the attachment folder, one folder per record), open one
// with the desktop's program, or delete one (after a question). ShowModal answers the
// window's modal result.
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "services/workcenter/ServiceDialog.h"

namespace automation {

inline constexpr const char* kAttachClass = "AttachC.Class1";

struct AttachTarget {
  std::string company, user, program, keys, keyNames;
  std::string folder;  // the attachment folder of the installation (Windows or native path)
  // The folder of this record's files: below the attachment folder by company, program and
  // the key text written in hexadecimal (so that no key can name a path).
  std::string RecordFolder() const;
};

class TfrmAttach : public workcenter::TServiceDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmAttach, workcenter::TServiceDialog)
 public:
  explicit TfrmAttach(vcl::TComponent* owner);
  void Start(AttachTarget target);

  vcl::TListBox* lbFiles = nullptr;
  vcl::TPanel* pnlAdd = nullptr;
  vcl::TEdit* edFile = nullptr;
  vcl::TButton* btnAdd = nullptr;
  vcl::TButton* btnOpen = nullptr;
  vcl::TButton* btnDelete = nullptr;

  void btnAddClick(vcl::TObject* sender);
  void btnOpenClick(vcl::TObject* sender);
  void btnDeleteClick(vcl::TObject* sender);

 private:
  void Reload();
  core::Variant RecordKey() const;
  std::string SelectedFile() const;
  AttachTarget target_;
};

class Attachments : public core::DispatchObject {
 public:
  explicit Attachments(std::string folder);

 private:
  AttachTarget target_;
  int64_t parentHandle_ = 0;
};

void RegisterAttachClass();

}  // namespace automation
