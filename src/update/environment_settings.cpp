// The update settings of the test executable (corvane-test-google): the update
// address, key and CA bundle come from the environment, so desktop tests can
// point the program at their own update host. The shipped program never
// contains this file.

#include <cstdlib>

#include "update/build_settings.hpp"

namespace corvane::update {

namespace {
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}
}  // namespace

UpdateBuildSettings build_update_settings() {
  UpdateBuildSettings settings{environment("CORVANE_TEST_UPDATE_ADDRESS"), environment("CORVANE_TEST_UPDATE_KEY"),
                               std::nullopt};
  if (const std::string ca = environment("CORVANE_TEST_UPDATE_CA"); !ca.empty()) settings.ca_file = ca;
  return settings;
}

}  // namespace corvane::update
