/*
 * Makes a tray icon with Ayatana AppIndicator. The image is encoded as PNG into a file, which the
 * indicator loads by name from the icon folder. Each menu item spec becomes a GTK menu item whose
 * activation reports the tray id and item id to the host. One last unlabelled item is the
 * indicator's secondary-activation target and reports a double click. The returned GtkTrayIcon
 * keeps the indicator, the menu and the labelled items by id, so later text and title changes run
 * on the main thread against them.
 */
#include "shell/gtk/gtk_tray.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <string_view>

#include "file_system/io_error.h"
#include "file_system/write_file_atomic.h"

namespace shell::gtk {

namespace {

// One per connected handler. It holds the shell weakly, so a click after the shell is gone reports
// nothing.
struct Activation {
  std::weak_ptr<Shell> shell;
  std::string tray_id;
  std::string item_id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  auto shell = activation->shell.lock();
  if (shell && shell->host) shell->host->on_menu_event(activation->tray_id, activation->item_id);
}

void on_secondary_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  auto shell = activation->shell.lock();
  // The empty item id this activation carries is not used; only the tray id is reported.
  if (shell && shell->host) shell->host->on_tray_event(activation->tray_id, TrayEventKind::double_click);
}

void connect_handler(GtkWidget* item, const char* signal, GCallback handler, const std::shared_ptr<Shell>& shell,
                     const std::string& tray_id, const std::string& item_id) {
  // The Activation is deleted by the closure's destroy notify, once the handler is disconnected or
  // the item is finalized.
  g_signal_connect_data(item, signal, handler, new Activation{shell, tray_id, item_id},
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                        static_cast<GConnectFlags>(0));
}

// The icon is replaced whole: the indicator reads it by its path and never sees half a file.
base::Result<void> write_icon(const Image& icon, const std::string& path) {
  // A 16 by 16 icon, for example, needs exactly 1024 bytes. Zero sizes are refused before
  // GdkPixbuf sees them.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return base::make_error("invalid tray icon: the pixel data does not match its size");
  }
  // The pixbuf borrows icon.rgba without copying it and frees nothing on its own, so it is
  // unreferenced before this function returns, while the data is still alive. The row stride is
  // width * 4 because the rows have no padding.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  gchar* png = nullptr;
  gsize png_size = 0;
  // The encoded bytes are allocated by GLib and released with g_free after the write, whether the
  // write succeeds or not.
  gboolean encoded = gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!encoded) {
    std::string message = "failed to write the tray icon: " + std::string(error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return base::make_error(message);
  }
  auto written = file_system::write_file_atomic(path, std::string_view(png, png_size));
  g_free(png);
  if (!written.ok()) {
    return base::make_error("failed to write the tray icon: " +
                            file_system::io_error_text("write", written.error(), file_system::IoErrorForm::system_message));
  }
  return {};
}

class GtkTrayIcon : public TrayIcon {
 public:
  GtkTrayIcon(std::shared_ptr<Shell> shell, std::string id) : shell_(std::move(shell)), id_(std::move(id)) {}

  const std::string& id() const override { return id_; }

  // Only ids kept in items_ are found, so a separator or an unknown id gives an error.
  base::Result<void> set_item_text(const std::string& item_id, const std::string& text) override {
    return shell_->main_thread.call<void>([this, item_id, text]() -> base::Result<void> {
      auto found = items_.find(item_id);
      if (found == items_.end()) return base::make_error("no menu item with id `" + item_id + "`");
      gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), text.c_str());
      return {};
    });
  }

  base::Result<void> set_tooltip(const std::string& tooltip) override {
    return shell_->main_thread.call<void>([this, tooltip]() -> base::Result<void> {
      // The indicator has no tooltip, so its title carries the tooltip text.
      app_indicator_set_title(indicator_, tooltip.c_str());
      return {};
    });
  }

  // Held strongly here, while each menu handler's Activation holds the shell only weakly.
  std::shared_ptr<Shell> shell_;
  std::string id_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  // Labelled items by their spec id. Separators and the secondary-activation item are not kept
  // here.
  std::map<std::string, GtkWidget*> items_;
};

}  // namespace

base::Result<std::shared_ptr<TrayIcon>> create_tray_icon(std::shared_ptr<Shell> shell, const TrayIconSpec& spec,
                                                   const std::string& icon_folder) {
  // Created with mode 0700, so only the user can reach it. A folder that already exists counts as
  // success.
  if (g_mkdir_with_parents(icon_folder.c_str(), 0700) != 0) {
    return base::make_error("failed to create the folder " + icon_folder);
  }
  // For the id "main" the file is <icon_folder>/tray-main.png. The indicator is given the name
  // without ".png", together with the folder to look it up in.
  std::string icon_name = "tray-" + spec.id;
  auto written = write_icon(spec.icon, icon_folder + "/" + icon_name + ".png");
  // When the icon cannot be written, no indicator or menu is created.
  if (!written) return std::move(written).take_error();

  auto tray = std::make_shared<GtkTrayIcon>(shell, spec.id);
  tray->indicator_ = app_indicator_new_with_path(spec.id.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder.c_str());
  app_indicator_set_title(tray->indicator_, spec.tooltip.c_str());
  tray->menu_ = gtk_menu_new();
  for (const auto& item_spec : spec.menu) {
    // A separator gets no handler and no entry in items_.
    if (item_spec.separator) {
      GtkWidget* line = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), line);
      gtk_widget_show(line);
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(item_spec.text.c_str());
    gtk_widget_set_sensitive(item, item_spec.enabled);
    connect_handler(item, "activate", G_CALLBACK(on_activate), shell, spec.id, item_spec.id);
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    gtk_widget_show(item);
    // If two specs share an id, the later item replaces the earlier one here, and set_item_text
    // then reaches only that later item.
    tray->items_[item_spec.id] = item;
  }
  // The indicator reports its secondary activation only by activating an item of its menu, which
  // must be shown and enabled. An item without a label is exported as a separator at the menu's
  // end, which a host draws as a line at most and never lets the user click.
  GtkWidget* secondary = gtk_menu_item_new();
  // Carries an empty item id; on_secondary_activate reports only the tray id.
  connect_handler(secondary, "activate", G_CALLBACK(on_secondary_activate), shell, spec.id, "");
  gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), secondary);
  gtk_widget_show(secondary);
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  app_indicator_set_secondary_activate_target(tray->indicator_, secondary);
  // The icon only appears once the status is active; the menu and secondary target are attached
  // before that.
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return std::shared_ptr<TrayIcon>(tray);
}

}  // namespace shell::gtk
