#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::testing {

// A fresh folder under the system temporary directory, removed with everything in it
// when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

  // Writes `content` to `relative`, creating parent folders.
  void write(std::string_view relative, std::string_view content) const;
  // Reads the whole file at `relative`.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::testing
