#pragma once
// The root data module: the multi-tier connection to the application server (socket
// connection MIDAS, object broker SOB), the sign-in on it, and the values field handlers need
// for the whole connection (date type and separator, today's date).
//
// An address of exactly "127.0.0.1" creates the application server in this process by its
// class name; any other address goes through the socket to the configured port.
#include <string>

#include "data/Brokers.h"
#include "platform/core/Variant.h"
#include "platform/db/Field.h"
#include "platform/midas/SocketConnection.h"
#include "platform/vcl/Forms.h"

inline constexpr const char* kAppServerClassName = "Quarnel.Class1";

class TdmRadical : public vcl::TDataModule {
  ORM_CLASS_NO_PROPERTIES(TdmRadical, vcl::TDataModule)
 public:
  explicit TdmRadical(core::TComponent* owner);

  core::TComponent* SOB = nullptr;
  midas::TSocketConnection* MIDAS = nullptr;

  int DateType = 1;
  std::string DateSeparator;
  bool ConnectFlag = true;
  std::string Today;
  core::Variant AppServer;
  db::TField* BarCodeKindField = nullptr;
  TBrokers* Brokers = nullptr;  // set by the window before connecting; not owned

  // Reads the server address and port from the client configuration, connects, signs in with
  // the brokers' context and reads the server data; true when the server accepted the user.
  // Exceptions of the connection reach the caller.
  virtual bool ConnectServer();
  // Opens the module's datasets after connecting; nothing here.
  virtual bool OpenDataSets();
  // Opens every client dataset of this module that is nested in a dataset field.
  virtual void OpenNestedDataSets();
  // Today's date "YYYYMMDD" from the server, else from this machine.
  void LoadToday();
  // Field labels and string texts through the owning window's converter; the field formats
  // of the data module chain add to it.
  virtual void TranslateDataSetTexts() {}

 private:
  // The first configured server; a configuration error is shown and leaves the address empty.
  void ReadServerAddress(std::string& address, int& port);
};
