#include "lib/startup.hpp"

int main(int argc, char** argv) { corvane::app_run(argc, argv); }
