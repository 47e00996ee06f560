/*
 * Makes the painting choice first, because app_run never returns.
 */
#include "lib/startup.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  corvane::choose_web_painting();
  corvane::app_run(argc, argv);
}
