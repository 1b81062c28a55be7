/*
 * Renders an ArchiveError into the text the page receives: a kind prefix plus its detail, a bare
 * tag for NewerVersion, or the Io detail unchanged.
 */
#include "backup_archive/archive_error.h"

namespace backup_archive {

std::string render_archive_error(const ArchiveError& error) {
  switch (error.kind) {
    case ArchiveError::Kind::Invalid: return "invalid:" + error.detail;
    case ArchiveError::Kind::NewerVersion: return "newer-version";
    case ArchiveError::Kind::Limit: return "limit:" + error.detail;
    case ArchiveError::Kind::Changed: return "changed:" + error.detail;
    case ArchiveError::Kind::Io: return error.detail;
  }
  return error.detail;
}

}  // namespace backup_archive
