/*
 * Backs the error kinds with their texts, and turns system errno values into IoError values and
 * into the texts and codes that name a failed step. Names and descriptions come from one table
 * indexed by the kind's number, while errno values reach a kind through a switch. IoError keeps
 * the raw errno beside the kind. system_message and is_disk_full look at that errno, while the
 * name and description forms read the kind.
 */
#include "file_system/io_error.h"

#include <cerrno>
#include <iterator>
#include <system_error>

namespace file_system {
namespace {

// One row per kind: the name used in error codes and the description used in texts.
struct KindText {
  std::string_view name;
  std::string_view description;
};

// Indexed by IoErrorKind; the order must follow the enumeration.
constexpr KindText kind_texts[] = {
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {"FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
};
// Only the count is checked here, so a table that is too short or too long fails to compile; the
// order of the rows must still be kept matching by hand.
static_assert(std::size(kind_texts) == static_cast<std::size_t>(IoErrorKind::Uncategorized) + 1);

}  // namespace

// The kind must be one of the enumerators, because the index is not range-checked.
std::string_view io_error_kind_name(IoErrorKind kind) { return kind_texts[static_cast<std::size_t>(kind)].name; }

std::string_view io_error_kind_description(IoErrorKind kind) {
  return kind_texts[static_cast<std::size_t>(kind)].description;
}

// This switch never yields InvalidData, WriteZero, UnexpectedEof or Other; those kinds arise only
// when an IoError is built with its kind set directly.
IoErrorKind io_error_kind_from_errno(int code) {
  switch (code) {
    case E2BIG: return IoErrorKind::ArgumentListTooLong;
    case EADDRINUSE: return IoErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return IoErrorKind::AddrNotAvailable;
    case EBUSY: return IoErrorKind::ResourceBusy;
    case ECONNABORTED: return IoErrorKind::ConnectionAborted;
    case ECONNREFUSED: return IoErrorKind::ConnectionRefused;
    case ECONNRESET: return IoErrorKind::ConnectionReset;
    case EDEADLK: return IoErrorKind::Deadlock;
    case EDQUOT: return IoErrorKind::QuotaExceeded;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EFBIG: return IoErrorKind::FileTooLarge;
    case EHOSTUNREACH: return IoErrorKind::HostUnreachable;
    case EINTR: return IoErrorKind::Interrupted;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ELOOP: return IoErrorKind::FilesystemLoop;
    case ENOENT: return IoErrorKind::NotFound;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOSPC: return IoErrorKind::StorageFull;
    case ENOSYS: return IoErrorKind::Unsupported;
    case EMLINK: return IoErrorKind::TooManyLinks;
    case ENAMETOOLONG: return IoErrorKind::InvalidFilename;
    case ENETDOWN: return IoErrorKind::NetworkDown;
    case ENETUNREACH: return IoErrorKind::NetworkUnreachable;
    case ENOTCONN: return IoErrorKind::NotConnected;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case ENOTEMPTY: return IoErrorKind::DirectoryNotEmpty;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EROFS: return IoErrorKind::ReadOnlyFilesystem;
    case ESPIPE: return IoErrorKind::NotSeekable;
    case ESTALE: return IoErrorKind::StaleNetworkFileHandle;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case ETXTBSY: return IoErrorKind::ExecutableFileBusy;
    case EXDEV: return IoErrorKind::CrossesDevices;
    case EINPROGRESS: return IoErrorKind::InProgress;
    // Both access errors map to one kind, and the raw errno in os_error still tells them apart.
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EAGAIN: return IoErrorKind::WouldBlock;
    // Any other errno, e.g. EIO, becomes Uncategorized, and from_errno still keeps the number.
    default: return IoErrorKind::Uncategorized;
  }
}

// Leaves message empty, so the texts of such errors come from the kind or from the errno.
IoError IoError::from_errno(int code) { return IoError{io_error_kind_from_errno(code), code, {}}; }

// os_error 0 marks the error as raised by the program. system_message then falls back to the
// kind's description, here "other error", and does not use the message.
IoError IoError::other(std::string message) { return IoError{IoErrorKind::Other, 0, std::move(message)}; }

// Looks at the errno and not at the kind. An IoError built with kind StorageFull but os_error 0
// does not count as a full disk here, while EDQUOT (kind QuotaExceeded) does.
bool IoError::is_disk_full() const { return os_error == ENOSPC || os_error == EDQUOT; }

std::string IoError::system_message() const {
  if (os_error == 0) return std::string(description());
  // The platform's standard text for the errno value.
  return std::generic_category().message(os_error);
}

std::string io_error_text(std::string_view stage, const IoError& error, IoErrorForm form) {
  // With stage "write" and EACCES this gives "write:PermissionDenied", "write:permission denied"
  // or "write:" followed by the system text.
  std::string text(stage);
  text += ':';
  switch (form) {
    case IoErrorForm::kind_name: text += error.kind_name(); break;
    case IoErrorForm::description: text += error.description(); break;
    case IoErrorForm::system_message: text += error.system_message(); break;
  }
  return text;
}

std::string io_error_code(std::string_view stage, const IoError& error) {
  // Checked before the stage is added, so a full disk gives one code at every stage: ENOSPC during
  // "rename" and EDQUOT during "write" both answer "disk-full".
  if (error.is_disk_full()) return "disk-full";
  return io_error_text(stage, error, IoErrorForm::kind_name);
}

}  // namespace file_system
