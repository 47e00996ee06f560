/*
 * Checks where the device name and the private data folder come from. Both depend on environment
 * variables, so each test changes them for a limited scope and the old values return afterwards.
 * The folder tests work under a temporary directory and leave the user's real configuration alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "lib/device.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer from
  // getenv. A null value unsets the variable, and an empty old_ means it was unset before, which
  // differs from being set to nothing.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DeviceName, ComesFromComputerName) {
  // Zero-filled and passed as one byte shorter, so the name ends in a zero even if gethostname
  // cuts it off.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string fallback = host[0] != '\0' ? host : "This computer";
  {
    ScopedEnv unset("COMPUTERNAME", nullptr);
    EXPECT_EQ(device_name(), fallback);
  }
  {
    // A variable set to nothing counts as an answer; only an unset or invalid one leads to the
    // host name.
    ScopedEnv empty("COMPUTERNAME", "");
    EXPECT_EQ(device_name(), "");
  }
  {
    ScopedEnv named("COMPUTERNAME", "Desk PC \xc3\xa9");
    EXPECT_EQ(device_name(), "Desk PC \xc3\xa9");
  }
  {
    // 0xff never occurs in valid UTF-8, so this value is passed over.
    ScopedEnv broken("COMPUTERNAME", "bad\xff");
    EXPECT_EQ(device_name(), fallback);
  }
}

TEST(DataFolder, IsCreatedPrivateUnderTheConfigurationFolder) {
  testing::TempDir temp;
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").c_str());
  const auto folder = resolve_data_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, temp / "config" / "app.corvane.desktop");
  struct stat info {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  // The mask drops the file type bits; 0700 leaves access to the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A second resolution finds the same folder.
  EXPECT_EQ(resolve_data_folder().value(), *folder);
}

TEST(DataFolder, RelativeConfigHomeFallsBackToHome) {
  testing::TempDir temp;
  // A relative value is ignored, since it would make the folder depend on the current directory.
  ScopedEnv config("XDG_CONFIG_HOME", "relative/path");
  ScopedEnv home("HOME", temp.path().c_str());
  EXPECT_EQ(resolve_data_folder().value(), temp / ".config" / "app.corvane.desktop");
}

TEST(DataFolder, AFileInTheWayIsAnError) {
  testing::TempDir temp;
  temp.write("config/app.corvane.desktop", "not a folder");
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").c_str());
  const auto folder = resolve_data_folder();
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("app.corvane.desktop"), std::string::npos);
}

}  // namespace
}  // namespace corvane
