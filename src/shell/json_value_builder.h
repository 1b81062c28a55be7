#pragma once
// Builds one JSON value from the JSON library's reading events (its SAX interface) within the
// limits of JsonReadOptions: parse_json's reader, and the piece of a larger reader that keeps only
// some of a text's values (it hands the builder the events of each value it keeps).
//
// Members and items collect in plain vectors and become an object or array when it closes, so
// every value is moved, never searched for or copied: the ordered map's own insertion scans the
// keys it holds, which makes a text of n keys cost n² steps. Repeated keys are found by sorting
// the closed object's keys. `JsonType` is `Json` (keys in the order read) or `nlohmann::json`
// (keys in byte order), so a value wanted sorted is never built twice.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/json.h"

namespace shell {

// The library's description of a fault without its "[json.exception...]" prefix.
std::string reader_words(const std::string& what);

namespace json_bytes {

// What a value holds in memory once read (libstdc++, 64 bits), as JsonReadOptions::charge is told:
// every value takes its 16 bytes in its array (and as much again of the vector's spare room while
// it grows; once it closes, only the room its vector keeps), or a member's key and value in its
// object (likewise; a closed object keeps one place a member, or one tree node when its keys are
// sorted); an array or object keeps its vector in a heap block of its own, a string its
// std::string, and a text longer than the 15 characters kept in place a block for its characters.
inline constexpr std::size_t kHeapBlockOverhead = 16;  // the allocator's header and rounding
inline constexpr std::size_t kItemBytes = 2 * sizeof(Json);
inline constexpr std::size_t kMemberBytes = 2 * sizeof(std::pair<std::string, Json>);
inline constexpr std::size_t kTreeNodeBytes = 32 + kHeapBlockOverhead;  // a sorted object's node besides its member
inline constexpr std::size_t kContainerBytes = sizeof(std::vector<Json>) + kHeapBlockOverhead;
inline constexpr std::size_t kStringBytes = sizeof(std::string) + kHeapBlockOverhead;

inline std::size_t characters_bytes(const std::string& text) {
  return text.size() > 15 ? text.size() + 1 + kHeapBlockOverhead : 0;
}

}  // namespace json_bytes

template <typename JsonType>
class JsonValueBuilder {
 public:
  explicit JsonValueBuilder(const JsonReadOptions& options) : options_(options) {}

  bool null() { return plain(JsonType(nullptr), 0); }
  bool boolean(bool value) { return plain(JsonType(value), 0); }
  bool number_integer(typename JsonType::number_integer_t value) { return plain(JsonType(value), 0); }
  bool number_unsigned(typename JsonType::number_unsigned_t value) { return plain(JsonType(value), 0); }
  bool number_float(typename JsonType::number_float_t value, const std::string&) { return plain(JsonType(value), 0); }
  bool string(std::string& value) {
    std::size_t bytes = json_bytes::kStringBytes + json_bytes::characters_bytes(value);
    return plain(JsonType(std::move(value)), bytes);
  }
  bool binary(typename JsonType::binary_t& value) {
    std::size_t bytes = json_bytes::kStringBytes + value.size();
    return plain(JsonType::binary(std::move(value)), bytes);
  }

  bool start_object(std::size_t = 0) { return open(true); }
  bool start_array(std::size_t = 0) { return open(false); }

  bool key(std::string& value) {
    Frame& frame = frames_.back();
    if (frame.members.size() >= options_.max_members)
      return refuse("an object has more than " + std::to_string(options_.max_members) + " members");
    std::size_t bytes = json_bytes::kMemberBytes + json_bytes::characters_bytes(value);
    frame.members.emplace_back(std::move(value), JsonType());
    return hold(bytes);
  }

  bool end_object() {
    Frame& frame = frames_.back();
    std::vector<bool> dropped;
    if (!settle_repeated_keys(frame.members, dropped)) return false;
    JsonType object(JsonType::value_t::object);
    auto& map = object.template get_ref<typename JsonType::object_t&>();
    std::size_t kept = 0;
    if constexpr (std::is_same_v<JsonType, Json>) {
      map.reserve(frame.members.size());
      for (std::size_t i = 0; i < frame.members.size(); ++i) {
        if (!dropped.empty() && dropped[i]) continue;
        map.Container::emplace_back(std::move(frame.members[i].first), std::move(frame.members[i].second));
      }
      kept = map.capacity() * sizeof(typename JsonType::object_t::value_type);
    } else {
      for (std::size_t i = 0; i < frame.members.size(); ++i) {
        if (!dropped.empty() && dropped[i]) continue;
        map.emplace(std::move(frame.members[i].first), std::move(frame.members[i].second));
      }
      kept = map.size() * (sizeof(typename JsonType::object_t::value_type) + json_bytes::kTreeNodeBytes);
    }
    // The members' growing vector goes; the object keeps what its members take.
    let_go(frame.members.size() * json_bytes::kMemberBytes - std::min(frame.members.size() * json_bytes::kMemberBytes, kept));
    return close(std::move(object));
  }

  bool end_array() {
    JsonType array(JsonType::value_t::array);
    auto& items = array.template get_ref<typename JsonType::array_t&>();
    items = std::move(frames_.back().items);
    // The array keeps the vector as it grew: its spare room beyond the items stays, the rest of
    // what was charged for it goes.
    let_go(items.size() * json_bytes::kItemBytes -
           std::min(items.size() * json_bytes::kItemBytes, items.capacity() * sizeof(JsonType)));
    return close(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (!error_) error_ = reader_words(error.what());
    return false;
  }

  // Whether the value is whole: its last container has closed, or it was a plain value.
  bool done() const { return frames_.empty() && taken_; }

  base::Result<JsonType> result() && {
    if (!error_) charge_held();
    if (error_) return base::make_error(*error_);
    if (charged_ > held_ && options_.release) options_.release(charged_ - held_);
    return std::move(root_);
  }

 private:
  struct Frame {
    bool object = false;
    std::vector<std::pair<std::string, JsonType>> members;
    std::vector<JsonType> items;
  };

  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool open(bool object) {
    if (frames_.size() >= static_cast<std::size_t>(std::max(options_.max_depth, 0)))
      return refuse("nesting deeper than " + std::to_string(options_.max_depth) + " levels");
    if (++containers_ > options_.max_containers)
      return refuse("more than " + std::to_string(options_.max_containers) + " arrays and objects");
    std::size_t bytes = json_bytes::kContainerBytes + place_bytes();
    frames_.push_back(Frame{object, {}, {}});
    return hold(bytes);
  }

  bool plain(JsonType value, std::size_t bytes) {
    if (++values_ > options_.max_values)
      return refuse("more than " + std::to_string(options_.max_values) + " plain values");
    bytes += place_bytes();
    return take(std::move(value)) && hold(bytes);
  }

  // What the place of the next value costs: an item of an array (a member's place came with its
  // key), or the root.
  std::size_t place_bytes() const {
    if (frames_.empty()) return sizeof(JsonType);
    return frames_.back().object ? 0 : json_bytes::kItemBytes;
  }

  // Counts `bytes` more held, telling the charge each time kJsonChargeStep more have gathered.
  bool hold(std::size_t bytes) {
    held_ += bytes;
    if (held_ <= charged_ || held_ - charged_ < kJsonChargeStep) return true;
    return charge_held();
  }

  // Counts `bytes` fewer held: room charged while a container grew that it no longer takes once
  // closed. Told to the release once the read ends.
  void let_go(std::size_t bytes) { held_ -= std::min(bytes, held_); }

  bool charge_held() {
    if (!options_.charge || held_ <= charged_) return true;
    auto charged = options_.charge(held_ - charged_);
    if (!charged.ok()) return refuse(charged.error());
    charged_ = held_;
    return true;
  }

  bool close(JsonType value) {
    frames_.pop_back();
    return take(std::move(value));
  }

  // Puts a finished value where it belongs: the member whose key came last, the next item, or
  // the root.
  bool take(JsonType value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      taken_ = true;
    } else if (frames_.back().object) {
      frames_.back().members.back().second = std::move(value);
    } else {
      frames_.back().items.push_back(std::move(value));
    }
    return true;
  }

  // Finds keys named twice. Refused: the key whose second naming comes first in the text.
  // Taken: the last value counts, in the place where the key was first named (as a map
  // assignment would leave it).
  bool settle_repeated_keys(std::vector<std::pair<std::string, JsonType>>& members, std::vector<bool>& dropped) {
    if (members.size() < 2) return true;
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&members](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::optional<std::size_t> first_repeat;
    for (std::size_t at = 0; at + 1 < order.size();) {
      std::size_t end = at + 1;
      while (end < order.size() && members[order[end]].first == members[order[at]].first) ++end;
      if (end - at > 1) {
        if (!first_repeat || order[at + 1] < *first_repeat) first_repeat = order[at + 1];
        if (!options_.refuse_duplicate_keys) {
          members[order[at]].second = std::move(members[order[end - 1]].second);
          dropped.resize(members.size());
          for (std::size_t k = at + 1; k < end; ++k) dropped[order[k]] = true;
        }
      }
      at = end;
    }
    if (first_repeat && options_.refuse_duplicate_keys)
      return refuse("duplicate field `" + members[*first_repeat].first + "`");
    return true;
  }

  const JsonReadOptions& options_;
  std::vector<Frame> frames_;
  std::size_t containers_ = 0;
  std::size_t values_ = 0;
  std::size_t held_ = 0;     // bytes the value read so far holds
  std::size_t charged_ = 0;  // of them, told to the charge
  JsonType root_;
  bool taken_ = false;
  std::optional<std::string> error_;
};

}  // namespace shell
