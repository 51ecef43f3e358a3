#pragma once
// The exception kinds of the platform. Every failure the module reports is one of these;
// ClassName() gives the kind's name as error reports print it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  virtual const char* ClassName() const { return "Exception"; }
};

#define CORE_EXCEPTION(Name, Base)                           \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  };

// The silent abort: stops an operation without any message to the user.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
  const char* ClassName() const override { return "EAbort"; }
};

CORE_EXCEPTION(EConvertError, Exception)
CORE_EXCEPTION(EVariantError, Exception)
CORE_EXCEPTION(EVariantTypeCastError, EVariantError)
CORE_EXCEPTION(EVariantBadIndexError, EVariantError)
CORE_EXCEPTION(EOleError, Exception)
CORE_EXCEPTION(EOleSysError, EOleError)
CORE_EXCEPTION(EOleException, EOleError)
CORE_EXCEPTION(ERangeError, Exception)
CORE_EXCEPTION(EListError, Exception)
CORE_EXCEPTION(EDatabaseError, Exception)
CORE_EXCEPTION(EEncodingError, Exception)

// A database engine error carries numbered entries, each a 16-bit code and a message.
class EDBEngineError : public EDatabaseError {
 public:
  struct Entry {
    uint16_t errorCode;
    std::string message;
  };
  EDBEngineError(const std::string& message, std::vector<Entry> entries)
      : EDatabaseError(message), entries_(std::move(entries)) {}
  const char* ClassName() const override { return "EDBEngineError"; }
  const std::vector<Entry>& Errors() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// An operating-system call that failed, with its error code.
class EWin32Error : public Exception {
 public:
  EWin32Error(const std::string& message, uint32_t code) : Exception(message), errorCode_(code) {}
  const char* ClassName() const override { return "EWin32Error"; }
  uint32_t ErrorCode() const { return errorCode_; }

 private:
  uint32_t errorCode_;
};

// A file input/output failure, with its error code.
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& message, int code) : Exception(message), errorCode_(code) {}
  const char* ClassName() const override { return "EInOutError"; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

#undef CORE_EXCEPTION

}  // namespace core
