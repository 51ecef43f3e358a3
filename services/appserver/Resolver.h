#pragma once
// A provider's write side: applies one delta packet to the database in one transaction. A
// row changed or deleted by someone else since it was read, a duplicate key, a missing
// required value, a text longer than its column and a change the user has no right to make
// each come back as a reconcile error on that row. With more errors than the caller allows
// (maxErrors 0: any) nothing of the delta is applied; within the allowance every other row
// is, and every row that was not has its error.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "services/appserver/Database.h"
#include "services/appserver/ProviderDef.h"

namespace appserver {

// The error codes of reconcile errors (element 2 of an error).
enum ReconcileCode : int {
  kChangedByOthers = 1,
  kDuplicateKey = 2,
  kTextTooLong = 3,
  kValueRequired = 4,
  kNoRight = 5,
  kInvalidValue = 6,
  kDatabaseFailure = 7,
  kNotApplied = 8,  // its master (or its nested rows) could not be saved
};

struct ApplyRights {
  bool insert = false;
  bool modify = false;
  bool remove = false;
};

struct ApplyResult {
  core::Variant errors;  // the errors packet; Empty when the delta was applied
  int errorCount = 0;
  // The last key field of the last top row inserted (the document number just assigned).
  std::string lastInsertedNumber;
};

class Resolver {
 public:
  Resolver(Database& db, const ProviderDef& def);
  ~Resolver();

  // maxErrors: -1 applies every row that can be applied; n >= 0 applies nothing when more
  // than n rows fail. A delta that is not a well-formed delta packet of this provider
  // raises DbError without touching the database.
  ApplyResult Apply(const core::Variant& delta, int maxErrors, const ApplyRights& rights);

  // Runs while the transaction is open, after every statement and before the commit; the
  // server program uses it to let tests stop the process in the middle of a save.
  void SetBeforeCommitHook(std::function<void()> hook) { beforeCommit_ = std::move(hook); }

  struct Row;          // a row of the delta, parsed (Resolver.cpp)
  struct DatasetInfo;  // a dataset's key, change counter and columns, looked up once

 private:
  struct Run;

  void AddInfo(const DatasetDef& def);
  // The statement of one shape (what it sets and compares), prepared once.
  Statement& Shaped(const std::string& shape, const std::function<std::string()>& sql);

  Database& db_;
  const ProviderDef& def_;
  std::function<void()> beforeCommit_;
  std::map<const DatasetDef*, std::unique_ptr<DatasetInfo>> infos_;
  std::unordered_map<std::string, Statement*> shapes_;
};

}  // namespace appserver
