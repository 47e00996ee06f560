#pragma once

// Package signing for tests with Debian's minisign: key pairs without a
// password, signatures of files, and the base64 forms the build setting and
// the manifest carry.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::testing {

struct TestSigningKey {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string setting;  // base64 of the public-key file: the build's key setting
};

/// A new key pair in `folder`. Throws when minisign fails.
TestSigningKey make_signing_key(const std::filesystem::path& folder);

/// The .minisig text of `file` signed with `key` (prehashed; `legacy` for the
/// old form). Throws when minisign fails.
std::string minisig_text(const TestSigningKey& key, const std::filesystem::path& file,
                         const std::string& trusted_comment = "corvane test package", bool legacy = false);

/// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace corvane::testing
