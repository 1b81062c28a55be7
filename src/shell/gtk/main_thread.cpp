#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace shell::gtk {

namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool MainThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  // Default priority rather than idle: posted work answers pages and must not wait behind drawing.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), free_posted);
  return true;
}

void MainThread::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

}  // namespace shell::gtk
