#include "tray_assets/raw_ipc_body.h"

#include <atomic>

#include "perf_diag/log_file.h"

namespace tray_assets {
namespace {

std::atomic<bool> fallback_logged{false};

}  // namespace

base::Result<std::string_view> read_raw_ipc_body(const shell::CommandRequest& request, std::string& storage) {
  if (const shell::RawBody* raw = request.raw_body()) {
    return std::string_view(reinterpret_cast<const char*>(raw->bytes.data()), raw->bytes.size());
  }
  const shell::Json& json = *request.json_args();
  if (!json.is_array()) return base::make_error(std::string(kExpectedRawBody));
  if (!fallback_logged.exchange(true)) perf_diag::perf_line(kJsonArrayFallbackLine);
  storage.clear();
  storage.reserve(json.size());
  for (const shell::Json& element : json) {
    // Only non-negative integers written without fraction or exponent are unsigned here.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
      return base::make_error(std::string(kExpectedRawBody));
    storage.push_back(static_cast<char>(element.get<std::uint64_t>()));
  }
  return std::string_view(storage);
}

std::optional<std::string> visible_header(const shell::CommandRequest& request, std::string_view name) {
  auto value = request.header(name);
  if (!value) return std::nullopt;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  return value;
}

}  // namespace tray_assets
