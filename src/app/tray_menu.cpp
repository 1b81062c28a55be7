/*
 * Drives the notification-area menu from one table, kMenu, which gives each item its id, Korean
 * and English labels and analytics detail. TrayMenu keeps the items under a mutex and is shared by
 * the "sync-language" listener and the icon: relabels before build_tray_icon only change the
 * stored items, which the icon is then built from, and after attach they are also pushed to the
 * icon. A relabel flows from the listener through read_language_sync_payload and tray_menu_labels
 * into set_labels. A menu choice is looked up in the same table, tells the page through its
 * analytics event, then acts.
 */
#include "app/tray_menu.h"

#include <array>

#include "app/app_state.h"
#include "app/board_commands.h"
#include "app/main_window.h"
#include "app/quit.h"

namespace app {

namespace {

// One table row; `id` links the menu item, the click handler and the order used by labels.
struct MenuEntry {
  const char* id;
  const char* korean;
  const char* english;
  const char* analytics_detail;
};

// Menu order. The menu also has a separator after "hide" and one after "settings", which the
// shell's menus cannot show yet.
constexpr std::array<MenuEntry, 5> kMenu = {{
    {"open", "열기", "Open", "tray_menu_open"},
    {"hide", "숨기기", "Hide", "tray_menu_hide"},
    {"check_update", "업데이트 확인", "Check for updates", "tray_menu_update_check"},
    {"settings", "설정", "Settings", "tray_menu_settings"},
    {"quit", "종료", "Quit", "tray_menu_exit"},
}};

// Evaluated in "main" only after show_main_window, so the page opens its settings view in the
// panel being shown.
constexpr std::string_view kOpenSettingsScript =
    "window.dispatchEvent(new CustomEvent('ombrelute-tray-open-settings'));";

}  // namespace

// Every item starts enabled with its Korean label, in table order.
TrayMenu::TrayMenu() {
  for (const auto& entry : kMenu) items_.push_back(shell::MenuItemSpec{entry.id, entry.korean, true});
}

std::vector<shell::MenuItemSpec> TrayMenu::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void TrayMenu::attach(std::shared_ptr<shell::TrayIcon> icon) {
  std::lock_guard lock(mutex_);
  icon_ = std::move(icon);
}

// Labels are matched by position: a shorter list changes only the first items and extra labels are
// ignored. The items and icon are copied under the lock and pushed after it is released.
void TrayMenu::set_labels(const std::vector<std::string>& labels) {
  std::shared_ptr<shell::TrayIcon> icon;
  std::vector<shell::MenuItemSpec> items;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < items_.size() && i < labels.size(); ++i) items_[i].text = labels[i];
    icon = icon_;
    items = items_;
  }
  // The icon carries each label over to the main thread and waits for it there, so the lock is
  // not held meanwhile: the main thread may need it for a relabel of its own.
  if (!icon) return;
  for (const auto& item : items) (void)icon->set_item_text(item.id, item.text);
}

// Any other value, including "EN", "en-US" or the empty string, yields the Korean labels.
std::vector<std::string> tray_menu_labels(std::string_view language) {
  std::vector<std::string> labels;
  for (const auto& entry : kMenu) labels.emplace_back(language == "en" ? entry.english : entry.korean);
  return labels;
}

void relabel_tray_menu(TrayMenu& menu, std::string_view language) { menu.set_labels(tray_menu_labels(language)); }

// A non-object is refused with text such as `invalid type: string "en", expected struct
// LanguageSyncPayload`; the field reader then refuses a missing or non-string "lang".
base::Result<std::string> read_language_sync_payload(const shell::Json& payload) {
  if (!payload.is_object()) return base::make_error(shell::describe_unexpected(payload, "struct LanguageSyncPayload"));
  return shell::read_field(payload, "lang", shell::read_string);
}

// A text that fails to parse, such as one naming "lang" twice, returns its parse error here before
// any field is read.
base::Result<std::string> read_language_sync_payload(std::string_view payload_text) {
  auto payload = TRY(shell::parse_json(payload_text));
  return read_language_sync_payload(payload);
}

// A refused payload is dropped silently, so the labels set last stay.
void on_language_sync(TrayMenu& menu, const shell::Json& payload) {
  auto language = read_language_sync_payload(payload);
  if (!language.ok()) return;
  relabel_tray_menu(menu, language.value());
}

// The lambda holds `menu` by shared pointer, keeping it alive as long as the listener lives.
void listen_language_sync(const shell::AppHandle& app, std::shared_ptr<TrayMenu> menu) {
  app.listen("sync-language", [menu](const shell::Json& payload) { on_language_sync(*menu, payload); });
}

// The items are read once, before the tray exists, so labels set earlier by a relabel are the ones
// the icon starts with.
base::Result<std::shared_ptr<shell::TrayIcon>> build_tray_icon(const shell::AppHandle& app,
                                                               const std::shared_ptr<TrayMenu>& menu,
                                                               const shell::Image& icon) {
  shell::TrayIconSpec spec;
  spec.id = kTrayId;
  spec.tooltip = app.context().product_name;
  spec.icon = icon;
  // Lines after "hide" and after "settings" group the choices.
  for (const auto& item : menu->items()) {
    spec.menu.push_back(item);
    // The fourth field marks the entry as a separator, giving the order open, hide, -,
    // check_update, settings, -, quit.
    if (item.id == "hide" || item.id == "settings") spec.menu.push_back(shell::MenuItemSpec{"", "", true, true});
  }
  spec.menu_on_left_click = false;
  // On failure TRY returns before attach, so the menu stays unattached and later relabels reach no
  // icon.
  auto tray = TRY(app.create_tray(spec, on_tray_menu_event, on_tray_icon_event));
  menu->attach(tray);
  return tray;
}

// Without "main" nothing is sent. The detail is written as a JSON string, so quotes, newlines or
// "</script>" in it cannot end the script's literal.
void dispatch_tray_analytics(const shell::AppHandle& app, std::string_view detail) {
  auto window = app.get_window(kMainLabel);
  if (!window) return;
  (void)window->eval("window.dispatchEvent(new CustomEvent('ombrelute-tray-analytics',{detail:" +
                     shell::to_json_text(shell::Json(std::string(detail))) + "}));");
}

// An id not in the table returns before the analytics event, so an unknown choice tells the page
// nothing.
void on_tray_menu_event(const shell::AppHandle& app, const std::string& item_id) {
  const MenuEntry* chosen = nullptr;
  for (const auto& entry : kMenu)
    if (item_id == entry.id) chosen = &entry;
  if (chosen == nullptr) return;
  dispatch_tray_analytics(app, chosen->analytics_detail);

  std::string_view id = chosen->id;
  if (id == "open") {
    show_main_window(app);
  } else if (id == "hide") {
    auto suppress = app.state<SuppressFocusRestore>();
    // The hide needs the shared flag; without the registered state the choice only sends its
    // analytics event.
    if (suppress && suppress->flag) hide_main_window_to_tray(app, suppress->flag);
  } else if (id == "check_update") {
    (void)app.open_url(kStorePageAddress);
  } else if (id == "settings") {
    show_settings_view(app);
  } else if (id == "quit") {
    // The pages store what their editors hold first, as the header's quit lets them.
    quit_after_page_flush(shell::AppHandle(app), "tray");
  }
}

// A single click does nothing, since the menu opens only on the other click (menu_on_left_click is
// false).
void on_tray_icon_event(const shell::AppHandle& app, shell::TrayEventKind kind) {
  if (kind == shell::TrayEventKind::double_click) show_main_window(app);
}

void show_settings_view(const shell::AppHandle& app) {
  show_main_window(app);
  if (auto window = app.get_window(kMainLabel)) (void)window->eval(std::string(kOpenSettingsScript));
}

}  // namespace app
