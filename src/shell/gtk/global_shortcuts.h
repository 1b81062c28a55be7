#pragma once
// Global shortcuts through X11 key grabs on the root window.

#include <map>
#include <memory>
#include <string>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// Main thread only.
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(std::weak_ptr<Shell> shell) : shell_(std::move(shell)) {}
  ~GlobalShortcuts();

  // Fails when the accelerator does not parse, is registered already, or another program holds
  // the key.
  base::Result<void> add(const std::string& accelerator);
  base::Result<void> remove(const std::string& accelerator);

 private:
  struct Grab {
    KeyCombination combination;
    unsigned int keycode = 0;
    bool pressed = false;
  };
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void install_filter();

  std::weak_ptr<Shell> shell_;
  std::map<std::string, Grab> grabs_;
  bool filtering_ = false;
};

}  // namespace shell::gtk
