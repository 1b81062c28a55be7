// The program's entry: picks the GTK back end and hands over to run().
#include <cstring>

#include "app/run.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  shell::GtkOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  app::run(shell::make_gtk_backend(options));
}
