// The program's entry: picks the GTK back end and hands over to run().
#include <cstring>

#include "app/data_folder.h"
#include "app/run.h"
#include "config/generated_context.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  shell::GtkOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  if (auto folder = app::local_data_path_for(config::kBundleIdentifier); folder.ok())
    options.data_folder = folder.value().string();
  app::run(shell::make_gtk_backend(options));
}
