#pragma once
// The services a work manager asks of the server for one company database: message texts,
// system values, the validator (CheckValue, QueryData, QueryMaxSeq), the lookup window's
// rows and the named server functions ("SimpleSql", "PurUnitPrice", "Calendar",
// "GetSGApprove", "INSERTSGJOB").
#include <map>
#include <memory>
#include <string>

#include "services/appserver/Database.h"

namespace appserver {

struct SessionContext {
  std::string company;
  std::string database;  // the company database's name as clients write it
  std::string user;
};

class ServerFunctions {
 public:
  ServerFunctions(Database& db, SessionContext context);
  ~ServerFunctions();

  // The catalogue text of a message; a text naming severity and code when there is none.
  std::string Message(const std::string& severity, const std::string& code);
  // The common phrases of a user, in their order (the phrase picker's list).
  core::Variant Phrases(const std::string& user);
  // [0, i] name and [1, i] value of every system value of the company.
  core::Variant SystemValues(const std::string& company);

  // The first row the definition gives for the keys (an array of column values).
  bool CheckValue(const std::string& table, const std::string& kind, const core::Variant& keys,
                  core::Variant& row);
  // Every row (an array of rows).
  bool QueryData(const std::string& table, const std::string& kind, const core::Variant& keys,
                 core::Variant& rows);
  // The next document number: keys holds the values of every key field but the last; the
  // number continues the largest one stored under those keys (and under the date prefix
  // when a date text is given), zero-filled to the field's size. The number is reserved:
  // the next caller gets the one after it.
  bool QueryMaxSeq(const std::string& table, const std::string& keyFields,
                   const core::Variant& keys, const std::string& dateText, core::Variant& number);
  // The lookup window's answer: [captions, rows], rows whose first column starts with the
  // text or whose second column contains it, at most 1000.
  core::Variant LookupRows(const std::string& table, const std::string& kind,
                           const core::Variant& keys, const std::string& text);
  // A named server function; raises EOleException for an unknown name.
  core::Variant Counter(const std::string& name, const core::Variant& params);

  // The functions one by one.
  core::Variant SimpleSql(const core::Variant& params);
  double PurUnitPrice(const core::Variant& params);
  std::string Calendar(const core::Variant& params);
  std::string GetSGApprove(const core::Variant& params);
  int InsertSGJob(const core::Variant& params);
  // [program, "DO" or "UNDO", [head keys], FLAG, confirm date, user, "CHECK" to only check]:
  // confirms or unconfirms the program's head document. [0, number] when done (or allowed),
  // [1, [severity, message code, [arguments]]] when refused.
  core::Variant StatusTxn(const core::Variant& params);
  // Attachments of a record: [company, program, key text] -> rows [file name, remark];
  // [..., file name, remark] -> 0 added, 1 already there, 2 a missing or too long value;
  // [..., file name] -> rows removed.
  core::Variant AttachList(const core::Variant& params);
  int AttachAdd(const core::Variant& params);
  int AttachRemove(const core::Variant& params);
  // [program, user] -> true when the user, or the user's group, holds rights for the program.
  bool ProgramRight(const core::Variant& params);
  // [from, to, company, program, key text, message] -> 0 sent, 1 no such recipient.
  int SendPager(const core::Variant& params);

 private:
  Statement* Definition(const std::string& table, const std::string& kind, char purpose,
                        std::string* captions = nullptr);
  std::vector<Row> RunDefinition(Statement& stmt, const core::Variant& keys, size_t limit);
  // Creates the counter table where an older database lacks it; before a transaction opens.
  void PrepareCounters();
  // Hands out the next number of a counter, inside the caller's write transaction: one past
  // the larger of the last number handed out and the largest one stored (largestStored;
  // rows may be written without the counter). Two callers, on this server or another one on
  // the same database, never get the same number.
  int64_t ReserveNumber(const std::string& counted, const std::string& under,
                        int64_t largestStored);

  Database& db_;
  SessionContext context_;
  struct CachedDefinition {
    std::unique_ptr<Statement> statement;
    std::string captions;
  };
  std::map<std::string, CachedDefinition> definitions_;
  bool counterTableReady_ = false;
};

// The key values of a validator or lookup call: an array gives its elements as texts, a
// single value is one key.
std::vector<core::Variant> KeyValues(const core::Variant& keys);

}  // namespace appserver
