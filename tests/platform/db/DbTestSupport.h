#pragma once
// Shared helpers of the dataset tests: small datasets made from field definitions, and an
// event trace that records what a dataset and its data source announce, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"

namespace db::testing {

// A client dataset with the columns ID (integer), NAME (string 20), QTY (float), open empty.
inline core::Owned<TClientDataSet> MakeItems(core::TComponent* owner = nullptr) {
  auto items = core::MakeOwned<TClientDataSet>(owner);
  items->FieldDefs().Add("ID", TFieldType::Integer);
  items->FieldDefs().Add("NAME", TFieldType::String, 20);
  items->FieldDefs().Add("QTY", TFieldType::Float);
  items->CreateDataSet();
  return items;
}

inline void AddItem(TClientDataSet& items, int id, const std::string& name, double qty) {
  items.Append();
  items.FieldByName("ID")->SetAsInteger(id);
  items.FieldByName("NAME")->SetAsString(name);
  items.FieldByName("QTY")->SetAsFloat(qty);
  items.Post();
}

// The values of one field over every row, in the dataset's order (the cursor returns).
inline std::vector<std::string> Column(TDataSet& data, const std::string& field) {
  std::vector<std::string> values;
  TBookmark mark = data.GetBookmark();
  data.DisableControls();
  for (data.First(); !data.Eof(); data.Next())
    values.push_back(data.FieldByName(field)->AsString());
  if (mark.IsSet() && data.BookmarkValid(mark)) data.GotoBookmark(mark);
  data.EnableControls();
  return values;
}

// Records dataset events and data-source notifications by name.
class EventTrace {
 public:
  void Watch(TDataSet& data) {
    Hook(data.BeforeOpen, "BeforeOpen");
    Hook(data.AfterOpen, "AfterOpen");
    Hook(data.BeforeClose, "BeforeClose");
    Hook(data.AfterClose, "AfterClose");
    Hook(data.BeforeInsert, "BeforeInsert");
    Hook(data.AfterInsert, "AfterInsert");
    Hook(data.BeforeEdit, "BeforeEdit");
    Hook(data.AfterEdit, "AfterEdit");
    Hook(data.BeforePost, "BeforePost");
    Hook(data.AfterPost, "AfterPost");
    Hook(data.BeforeCancel, "BeforeCancel");
    Hook(data.AfterCancel, "AfterCancel");
    Hook(data.BeforeDelete, "BeforeDelete");
    Hook(data.AfterDelete, "AfterDelete");
    Hook(data.BeforeScroll, "BeforeScroll");
    Hook(data.AfterScroll, "AfterScroll");
    Hook(data.OnNewRecord, "OnNewRecord");
  }
  void Watch(TDataSource& source) {
    source.OnStateChange = {[this](core::TObject*) { events.push_back("StateChange"); }};
    source.OnDataChange = {[this](core::TObject*, TField* field) {
      events.push_back(field ? "DataChange:" + field->FieldName() : "DataChange");
    }};
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }
  std::vector<std::string> events;

 private:
  void Hook(TDataSetNotifyEvent& event, const char* name) {
    event = {[this, name](TDataSet*) { events.push_back(name); }};
  }
};

}  // namespace db::testing
