// The update settings compiled into the program: nothing here but
// build_update_settings, so an executable that defines its own (the test
// executable, environment_settings.cpp) never pulls this file from the library.

#include "update/build_settings.hpp"

namespace corvane::update {

namespace {
constexpr std::string_view kAddress = CORVANE_UPDATE_ADDRESS;
constexpr std::string_view kPublicKey = CORVANE_UPDATE_PUBLIC_KEY;
}  // namespace

UpdateBuildSettings build_update_settings() { return {std::string(kAddress), std::string(kPublicKey), std::nullopt}; }

}  // namespace corvane::update
