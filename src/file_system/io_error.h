#pragma once
// The errors of file-system steps: their kinds with names and descriptions, the result every
// file-system call answers, and the one way a failed step is named in a text.

#include <string>
#include <string_view>

#include "base/result.h"

namespace file_system {

// The categories of I/O errors. Each has a name ("StorageFull") for error codes and a
// lower-case description ("no storage space") for texts that describe the error.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

std::string_view io_error_kind_name(IoErrorKind kind);
std::string_view io_error_kind_description(IoErrorKind kind);
// The kind of an errno value; codes without a kind of their own are Uncategorized.
IoErrorKind io_error_kind_from_errno(int code);

// One failed file-system step. `os_error` is the errno when the system reported the failure
// (0 for errors raised by our own code, which carry a `message` instead).
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_error = 0;
  std::string message;

  static IoError from_errno(int code);
  static IoError other(std::string message);

  std::string_view kind_name() const { return io_error_kind_name(kind); }
  std::string_view description() const { return io_error_kind_description(kind); }
  // The system's own text of `os_error` ("Permission denied"); for errors raised by our own code,
  // the text of their kind.
  std::string system_message() const;
  // True when the system reported a full disk or an exhausted quota (ENOSPC, EDQUOT); callers
  // that answer error codes report these as "disk-full".
  bool is_disk_full() const;
};

// How a failed step is named in the texts the program shows or logs.
enum class IoErrorForm {
  // "<stage>:<kind name>", e.g. "write:PermissionDenied".
  kind_name,
  // "<stage>:<kind description>", e.g. "write:no storage space" (never "disk-full").
  description,
  // "<stage>:<the system's text>", e.g. "read:Permission denied".
  system_message,
};

// The one naming of a failed step, e.g. io_error_text("write", error, IoErrorForm::description).
std::string io_error_text(std::string_view stage, const IoError& error, IoErrorForm form);

// The code of a failed step that a command answers and a page acts on: "disk-full" when the
// system reported a full disk or an exhausted quota, whatever the stage; otherwise the
// kind_name form, e.g. "write:PermissionDenied".
std::string io_error_code(std::string_view stage, const IoError& error);

// A value or an IoError.
template <typename T>
using IoResult = base::Result<T, IoError>;

}  // namespace file_system
