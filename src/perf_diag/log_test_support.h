#pragma once
// Test helpers: a temporary local data folder that the log files go to for one test, and a
// monotonic clock that a test moves by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "perf_diag/log_file.h"
#include "perf_diag/perf_state.h"

namespace perf_diag::testing_support {

class TempLogFolder {
 public:
  TempLogFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "perf-diag-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    set_local_data_folder(root_);
  }
  ~TempLogFolder() {
    set_local_data_folder(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempLogFolder(const TempLogFolder&) = delete;
  TempLogFolder& operator=(const TempLogFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path logs() const { return root_ / "logs"; }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // True when `line` begins "yyyy-MM-dd HH:mm:ss.SSS " ('9' in the shape stands for a digit).
  static bool is_stamped(const std::string& line) {
    static constexpr std::string_view shape = "9999-99-99 99:99:99.999 ";
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      if (shape[i] == '9' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
  }

  // The messages of a log file in order, each line checked for its time stamp and line feed.
  std::vector<std::string> messages(const std::string& file_name) const {
    const std::string text = read(logs() / file_name);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "line without a line feed: " << text.substr(start);
        break;
      }
      const std::string line = text.substr(start, end - start);
      if (!is_stamped(line)) {
        ADD_FAILURE() << "line without a time stamp: " << line;
        out.push_back(line);
      } else {
        out.push_back(line.substr(24));
      }
      start = end + 1;
    }
    return out;
  }

  std::vector<std::string> perf_messages() const { return messages("perf.log"); }

 private:
  std::filesystem::path root_;
};

struct FakeClock {
  Instant now{};
  MonotonicClock source() {
    return [this] { return now; };
  }
  void advance(std::chrono::nanoseconds by) { now += by; }
};

}  // namespace perf_diag::testing_support
