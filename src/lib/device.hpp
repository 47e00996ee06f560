#pragma once

// Facts about this computer and user that the native half derives its files
// and identity from.

#include <expected>
#include <filesystem>
#include <string>

namespace corvane {

// The application identifier; also the name of the data folder.
inline constexpr std::string_view kAppIdentifier = "app.corvane.desktop";

// The name this device shows to the other devices of a synced vault: the value
// of COMPUTERNAME when it is set and valid UTF-8 (an empty value counts as
// set), else the host name when it is valid UTF-8 and not empty, otherwise
// "This computer".
std::string device_name();

// The per-user data folder: the user's configuration folder (XDG_CONFIG_HOME,
// else ~/.config) joined with the application identifier, created with mode
// 0700 when missing. Fails with a readable text when it cannot be resolved.
std::expected<std::filesystem::path, std::string> resolve_data_folder();

}  // namespace corvane
