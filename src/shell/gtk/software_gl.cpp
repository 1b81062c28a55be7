/*
 * Judges whether OpenGL is drawn in software from LIBGL_ALWAYS_SOFTWARE and the render nodes under
 * the DRI folder, and if so asks WebKit through its environment to paint on the CPU.
 */
#include "shell/gtk/software_gl.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

namespace shell::gtk {

// An error opening or walking the folder, as when it is missing, ends the loop and counts as no
// render node; a node this process cannot both read and write is passed over.
bool has_render_node(const std::string& dri_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entry(dri_folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    if (path.filename().string().starts_with("renderD") && access(path.c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool renders_gl_in_software(const char* libgl_always_software, const std::string& dri_folder) {
  // Any non-empty value but "0" forces software: "1" and "true" do, while unset, "" and "0" do
  // not.
  const bool forced = libgl_always_software && *libgl_always_software && g_strcmp0(libgl_always_software, "0") != 0;
  return forced || !has_render_node(dri_folder);
}

bool paint_on_cpu_when_gl_is_software() {
  if (!renders_gl_in_software(g_getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri")) return false;
  // Read by every web process, which inherits this environment; a value already set wins.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  return true;
}

}  // namespace shell::gtk
