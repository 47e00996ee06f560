#pragma once

// A vault in a temporary folder with a sibling folder outside it, and helpers
// to lay out files and links.

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vault/file_ops.hpp"

namespace corvane::testing {

class VaultFixture : public ::testing::Test {
 protected:
  VaultFixture() {
    std::filesystem::create_directories(temp_ / "vault");
    std::filesystem::create_directories(temp_ / "outside");
    root_ = canonical_vault_dir(temp_ / "vault").value();
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path outside() const { return temp_.path() / "outside"; }
  std::filesystem::path at(std::string_view relative) const { return root_ / relative; }

  void write(std::string_view relative, std::string_view content) const {
    temp_.write("vault/" + std::string(relative), content);
  }
  std::string read(std::string_view relative) const { return temp_.read("vault/" + std::string(relative)); }
  void mkdir(std::string_view relative) const { std::filesystem::create_directories(at(relative)); }
  // A symbolic link at `relative` holding `target` as written.
  void link(std::string_view relative, const std::filesystem::path& target) const {
    std::filesystem::create_directories(at(relative).parent_path());
    std::filesystem::create_symlink(target, at(relative));
  }
  bool exists(std::string_view relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(at(relative), ignored));
  }

  TempDir temp_;
  std::filesystem::path root_;
};

}  // namespace corvane::testing
