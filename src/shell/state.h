#pragma once
// Managed state: objects registered once per type for the whole run and looked up by type.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateRegistry {
 public:
  // Registers `state` for type T. Answers false (and keeps the first) when T is registered already.
  template <typename T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The state registered for T, or null before its registration.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace shell
