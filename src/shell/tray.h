#pragma once
// The notification-area icon and its menu.

#include <string>
#include <vector>

#include "shell/context.h"
#include "base/result.h"

namespace shell {

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;  // a line between items: no id, no text, never chosen
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  Image icon;
  std::vector<MenuItemSpec> menu;
  bool menu_on_left_click = true;
};

enum class TrayEventKind { click, double_click };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual base::Result<void> set_item_text(const std::string& item_id, const std::string& text) = 0;
  virtual base::Result<void> set_tooltip(const std::string& tooltip) = 0;
};

}  // namespace shell
