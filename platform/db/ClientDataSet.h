#pragma once
// TClientDataSet: a dataset whose rows live in memory with a change log. Its rows come from
// a provider of an application server (RemoteServer + ProviderName, in packets of
// PacketRecords rows), from a data packet (SetData), from a datapacket file (LoadFromFile),
// from its own field definitions (CreateDataSet), from another client dataset's rows
// (CloneCursor), or from its master's nested field (DataSetField). Changes are logged per row
// and sent back in one delta by ApplyUpdates, which reconciles the rows the server refused.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataStore.h"

namespace midas {
class TCustomRemoteServer;
class RemoteProvider;
}  // namespace midas

namespace db {

class TClientDataSet;
class TDataSource;
namespace detail {
class FilterExpression;
}

enum class TUpdateKind : uint8_t { Modify, Insert, Delete };
// What becomes of a row the server refused. Skip, Correct and Merge keep its change in the
// log (Correct after the handler changed the values); Cancel and Refresh undo it; Abort
// keeps it and stops reconciling the remaining rows.
enum class TReconcileAction : uint8_t { Skip, Abort, Merge, Correct, Cancel, Refresh };

class EReconcileError : public core::EDatabaseError {
 public:
  EReconcileError(const std::string& message, std::string context, int errorCode, int previousError)
      : EDatabaseError(message),
        context_(std::move(context)),
        errorCode_(errorCode),
        previousError_(previousError) {}
  const char* ClassName() const override { return "EReconcileError"; }
  const std::string& Context() const { return context_; }
  int ErrorCode() const { return errorCode_; }
  // The code of the error reported before this one in the same apply; 0 for the first.
  int PreviousError() const { return previousError_; }

 private:
  std::string context_;
  int errorCode_, previousError_;
};

// Sender (the dataset holding the row), the error, the kind of change, the action to take.
using TReconcileErrorEvent =
    core::Event<TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&>;

class TClientDataSet : public TDataSet, private detail::LevelObserver {
  ORM_CLASS(TClientDataSet)
 public:
  explicit TClientDataSet(core::TComponent* owner);
  ~TClientDataSet() override;

  // Opens empty with the columns of FieldDefs (or of the persistent fields when there are
  // no definitions).
  void CreateDataSet();
  // Opens over the rows of `source`: reset starts without its order and filter; otherwise
  // the clone takes them (keepSettings keeps the clone's own) and its current row.
  void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);
  // The current rows as a data packet, and opening from one.
  core::Variant Data() const;
  void SetData(const core::Variant& packet);
  // The change log as a delta packet (Empty when nothing changed).
  core::Variant Delta() const;
  // Removes every row (and every change); a nested dataset deletes the rows it shows.
  void EmptyDataSet();

  // Rows with a pending change, here and in the nested datasets below.
  int ChangeCount() const;
  void CancelUpdates();
  void MergeChangeLog();

  midas::TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
  void SetRemoteServer(midas::TCustomRemoteServer* server);
  const std::string& ProviderName() const { return providerName_; }
  void SetProviderName(const std::string& name);
  // Rows per packet: -1 every row at once, 0 the field definitions only.
  int PacketRecords() const { return packetRecords_; }
  void SetPacketRecords(int count);
  // Moving past the last fetched row fetches the next packet.
  bool FetchOnDemand() const { return fetchOnDemand_; }
  void SetFetchOnDemand(bool value) { fetchOnDemand_ = value; }
  // Fetches the next packet; returns how many rows came (0 when every row is here).
  int GetNextPacket();
  // Sends a value to the provider and returns its answer; the dataset may be closed.
  core::Variant DataRequest(const core::Variant& data);
  // Sends the change log in one delta. maxErrors 0: the first error keeps everything;
  // -1: every row that can be applied is; n: more than n errors keep everything. Each
  // refused row goes to OnReconcileError (of the dataset that shows the row when it has
  // one, else this one's). Returns the number of errors.
  int ApplyUpdates(int maxErrors);
  TReconcileErrorEvent OnReconcileError;

  // The order: field names separated by ";", or the name of an index definition.
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& names);
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  TIndexDefs& IndexDefs() { return indexDefs_; }

  // The rows whose index fields equal MasterFields (";"-separated) of the master's record.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& fields);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool CanModify() const override;

  // The XML datapacket file form. A file that cannot be read leaves the dataset closed.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  void LoadFromXml(std::string_view bytes);
  std::string SaveToXml();

  // Memory held by the rows (shared with clones).
  size_t MemoryUsed() const;

  void Notification(core::TComponent* component, Operation operation) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  int ViewCount() const override;
  int CursorIndex() const override { return cursor_; }
  void SetCursorIndex(int index) override;
  bool FetchMoreRows() override;
  void InternalInsert(bool append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  TBookmark InternalBookmark(int index) const override;
  int BookmarkIndex(const TBookmark& bookmark) const override;
  const detail::RowStore* Rows() const override;
  detail::RecId RecordAt(int index) const override;
  detail::RowStore* EditStore() override;
  detail::RecId EditRecord() const override { return editRec_; }
  void FilterChanged() override;
  void MasterRecordChanged() override;

 private:
  class MasterLink;
  struct ReconcileItem;
  struct SortKey {
    size_t column;
    bool descending;
    bool caseInsensitive;
  };

  void LevelChanged(detail::Level* level) override;
  void CloseForNewRows();
  void OpenWith(std::shared_ptr<detail::DataStore> store);
  void OpenFromProvider();
  void OpenNested();
  midas::RemoteProvider Provider();
  int FetchPacket();
  TClientDataSet* NestedMaster() const;
  TClientDataSet* TopMaster();
  detail::RowId CurrentRow() const;
  detail::Level& TopLevel() const;
  // The top level of an open dataset in browse mode, for saving to a file.
  const detail::Level& LevelToSave();

  // The view: the rows of the group this cursor shows, filtered and ordered.
  void CompileOrder();
  void CompileFilter();
  void UpdateRange();
  bool Accepts(detail::RowId row) const;
  bool Before(detail::RowId a, detail::RowId b) const;
  void RebuildView();
  void EnsureView() const;
  void PlaceInView(detail::RowId row);
  void ChangeOrder(const std::string& fields, const std::string& name);
  void ViewChanged();   // after a change of order
  void RangeChanged();  // the master record of MasterSource changed
  std::vector<std::string> OrderFieldNames() const;
  bool EditRowLost() const;

  void Reconcile(const std::vector<ReconcileItem>& items);
  TClientDataSet* ReconcileHandlerFor(const detail::Level* level);

  std::shared_ptr<detail::DataStore> data_;
  std::shared_ptr<detail::DataStore> opening_;  // what the next InternalOpen takes
  TClientDataSet* cloneSource_ = nullptr;
  detail::Level* level_ = nullptr;
  uint32_t group_ = 0;
  detail::RowId masterRow_ = detail::kNoRow;
  mutable std::vector<detail::RowId> view_;
  mutable bool viewStale_ = false;
  int cursor_ = -1;

  detail::RecId editRec_ = detail::kNoRecord;
  detail::RowId editRow_ = detail::kNoRow;
  detail::RowId insertBefore_ = detail::kNoRow;
  bool inserting_ = false;
  uint32_t editGeneration_ = 0;

  std::string indexFieldNames_, indexName_;
  TIndexDefs indexDefs_;
  std::vector<SortKey> sortKeys_;
  std::unique_ptr<detail::FilterExpression> filter_;
  std::unique_ptr<MasterLink> masterLink_;
  std::string masterFields_;
  std::vector<size_t> rangeColumns_;
  std::vector<core::Variant> rangeValues_;
  bool rangeActive_ = false;

  midas::TCustomRemoteServer* remoteServer_ = nullptr;
  std::string providerName_;
  int packetRecords_ = -1;
  bool fetchOnDemand_ = true;
  bool readOnly_ = false;
};

}  // namespace db
