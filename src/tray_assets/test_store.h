#pragma once
// A tray store over the in-memory file system with a clock the test moves, for the tests of the
// puts, uploads, queries and scheme answers.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "file_system/memory_file_system.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

struct TestStore {
  file_system::MemoryFileSystem fs;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::uint64_t epoch_nanos = 0x1000;
  std::unique_ptr<TrayAssets> store = make("/data/tray-assets");

  std::unique_ptr<TrayAssets> make(std::optional<std::filesystem::path> dir) {
    return std::make_unique<TrayAssets>(std::move(dir), fs,
                                        StoreClock{[this] { return now; }, [this] { return epoch_nanos; }});
  }

  std::filesystem::path path_of(const std::string& id, const std::string& name) const {
    return *store->dir / id.substr(0, 2) / name;
  }
};

// A WebP-looking thumbnail body of `size` bytes (cut short below 12).
inline std::string webp_body(std::size_t size, char fill = 'w') {
  std::string body = "RIFF0000WEBP";
  body.resize(size, fill);
  return body;
}

}  // namespace tray_assets
