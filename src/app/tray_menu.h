#pragma once
// The notification-area icon and its menu: Open, Hide, Check for updates, Settings, Quit, in
// Korean until the page announces its language with "sync-language".

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace app {

inline constexpr char kTrayId[] = "main-tray";
// The software centre's page of the program, opened by "Check for updates".
inline constexpr char kStorePageAddress[] = "appstream://com.ombrelute.app";

// The five menu items, held by the language listener as well as by the icon. Until the icon is
// built the labels are only kept; from then on every relabel reaches the icon's menu too.
class TrayMenu {
 public:
  // The items in menu order, with their Korean labels.
  TrayMenu();

  // The items as the icon is built with them, under their current labels.
  std::vector<shell::MenuItemSpec> items() const;
  void attach(std::shared_ptr<shell::TrayIcon> icon);
  // Sets the labels of one language, in menu order; a label the icon refuses is skipped.
  void set_labels(const std::vector<std::string>& labels);

 private:
  mutable std::mutex mutex_;
  std::vector<shell::MenuItemSpec> items_;
  std::shared_ptr<shell::TrayIcon> icon_;
};

// The labels for `language`: English only for exactly "en", Korean for anything else.
std::vector<std::string> tray_menu_labels(std::string_view language);

// Relabels the menu for `language`.
void relabel_tray_menu(TrayMenu& menu, std::string_view language);

// The "lang" of a "sync-language" payload: a JSON object whose "lang" is a string. Anything else
// (not an object, no "lang", a "lang" that is not a string) is refused.
base::Result<std::string> read_language_sync_payload(const shell::Json& payload);
// The same for a payload still in its JSON text; a key given twice refuses the whole text.
base::Result<std::string> read_language_sync_payload(std::string_view payload_text);

// The listener body: relabels for a readable payload and leaves the labels alone otherwise.
void on_language_sync(TrayMenu& menu, const shell::Json& payload);

// Registers the "sync-language" listener that keeps `menu` in the page's language.
void listen_language_sync(const shell::AppHandle& app, std::shared_ptr<TrayMenu> menu);

// Builds the notification-area icon with `icon`, its tooltip (the product name), the menu and
// its handlers, and attaches it to `menu`.
base::Result<std::shared_ptr<shell::TrayIcon>> build_tray_icon(const shell::AppHandle& app,
                                                               const std::shared_ptr<TrayMenu>& menu,
                                                               const shell::Image& icon);

// Tells the page of "main" which menu item was chosen, for its usage analytics.
void dispatch_tray_analytics(const shell::AppHandle& app, std::string_view detail);

// A menu choice: its analytics event first, then its action. Unknown ids are ignored.
void on_tray_menu_event(const shell::AppHandle& app, const std::string& item_id);

// A double click on the icon shows the panel; every other icon event is ignored.
void on_tray_icon_event(const shell::AppHandle& app, shell::TrayEventKind kind);

// Shows the panel and asks its page to open the settings view.
void show_settings_view(const shell::AppHandle& app);

}  // namespace app
