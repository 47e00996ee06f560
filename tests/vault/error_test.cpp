/*
 * Checks how a VaultError turns into a JSON record and into diagnostic text, and how system errors
 * turn into a VaultError. The first tests build errors by hand and compare exact strings, so a
 * changed key order, spelling or message fails here. The later ones pass errno values,
 * IoErrorClass values and a std::error_code to describe_io_error and check the code, message or
 * path that comes out. The tests share no state and touch no disk.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "vault/error.hpp"

namespace corvane {
namespace {

TEST(VaultErrorTest, WireRecordKeepsKeyOrderAndTellsAbsentFromEmptyPath) {
  EXPECT_EQ(to_json(VaultError(VaultErrorCode::invalid_path, "Missing vault id")).dump(),
            R"({"code":"INVALID_PATH","message":"Missing vault id"})");
  // An empty path given on purpose is still a path and keeps its key, while the two-argument form
  // above leaves the key out. The vault root has the empty path, so the two must stay distinct.
  EXPECT_EQ(to_json(VaultError(VaultErrorCode::invalid_path, "Path is too long", "")).dump(),
            R"({"code":"INVALID_PATH","message":"Path is too long","path":""})");
  EXPECT_EQ(to_json(VaultError::with_path(VaultErrorCode::not_found, "No such file", "a.md")).dump(),
            R"({"code":"NOT_FOUND","message":"No such file","path":"a.md"})");
}

TEST(VaultErrorTest, WireRecordOfBytesThatAreNotUtf8StillSerialises) {
  const auto record = to_json(VaultError(VaultErrorCode::not_found, "No such file", "bad\xff.md"));
  // The single byte 0xFF, which cannot occur in UTF-8, becomes one U+FFFD, and the rest of the
  // name stays readable.
  EXPECT_EQ(record.dump(), "{\"code\":\"NOT_FOUND\",\"message\":\"No such file\",\"path\":\"bad\uFFFD.md\"}");
}

TEST(VaultErrorTest, EveryCodeHasItsWireAndDiagnosticName) {
  // The rows are written by hand, so a new code is tested once it gets a row here.
  const std::pair<VaultErrorCode, std::pair<std::string_view, std::string_view>> cases[] = {
      {VaultErrorCode::not_found, {"NOT_FOUND", "NotFound"}},
      {VaultErrorCode::exists, {"EXISTS", "Exists"}},
      {VaultErrorCode::conflict, {"CONFLICT", "Conflict"}},
      {VaultErrorCode::invalid_path, {"INVALID_PATH", "InvalidPath"}},
      {VaultErrorCode::outside_vault, {"OUTSIDE_VAULT", "OutsideVault"}},
      {VaultErrorCode::not_a_file, {"NOT_A_FILE", "NotAFile"}},
      {VaultErrorCode::not_a_dir, {"NOT_A_DIR", "NotADir"}},
      {VaultErrorCode::permission, {"PERMISSION", "Permission"}},
      {VaultErrorCode::unsupported, {"UNSUPPORTED", "Unsupported"}},
      {VaultErrorCode::io, {"IO", "Io"}},
  };
  for (const auto& [code, names] : cases) {
    EXPECT_EQ(wire_name(code), names.first);
    EXPECT_EQ(diagnostic_name(code), names.second);
  }
}

TEST(VaultErrorTest, DiagnosticTextShowsThePathOnlyWhenPresent) {
  EXPECT_EQ(VaultError(VaultErrorCode::not_found, "No such file", "a.md").diagnostic_text(),
            "NotFound: No such file (a.md)");
  EXPECT_EQ(VaultError(VaultErrorCode::not_found, "No such file").diagnostic_text(), "NotFound: No such file");
  EXPECT_EQ(VaultError(VaultErrorCode::not_found, "No such file", "").diagnostic_text(), "NotFound: No such file ()");
}

TEST(VaultErrorTest, SystemErrorsMapToFixedCodesAndTexts) {
  struct Case {
    int errno_value;
    VaultErrorCode code;
    std::string_view message;
  };
  // Several errno values share one result, such as EACCES and EPERM. The two directory rows name
  // what the path is not: ENOTDIR gives not_a_dir, but EISDIR gives not_a_file.
  const Case cases[] = {
      {ENOENT, VaultErrorCode::not_found, "No such file or directory"},
      {EACCES, VaultErrorCode::permission, "Permission denied"},
      {EPERM, VaultErrorCode::permission, "Permission denied"},
      {EEXIST, VaultErrorCode::exists, "Already exists"},
      {EBUSY, VaultErrorCode::io, "The file is in use by another program"},
      {ETXTBSY, VaultErrorCode::io, "The file is in use by another program"},
      {ENOSPC, VaultErrorCode::io, "The disk is full"},
      {EDQUOT, VaultErrorCode::io, "The disk is full"},
      {ENOTEMPTY, VaultErrorCode::io, "The directory is not empty"},
      {ENAMETOOLONG, VaultErrorCode::invalid_path, "The path is too long"},
      {ENOTDIR, VaultErrorCode::not_a_dir, "A path component is not a directory"},
      {EISDIR, VaultErrorCode::not_a_file, "Is a directory"},
  };
  for (const auto& c : cases) {
    const auto error = describe_io_error(c.errno_value, "notes/a.md");
    EXPECT_EQ(error.code, c.code) << c.errno_value;
    EXPECT_EQ(error.message, c.message) << c.errno_value;
    EXPECT_EQ(error.path, "notes/a.md");
  }
}

TEST(VaultErrorTest, OtherSystemErrorsCarryTheSystemTextAndNumber) {
  const auto error = describe_io_error(EIO, "a.md");
  EXPECT_EQ(error.code, VaultErrorCode::io);
  EXPECT_TRUE(error.message.starts_with("I/O error: ")) << error.message;
  EXPECT_TRUE(error.message.ends_with(" (os error " + std::to_string(EIO) + ")")) << error.message;
  // The system's wording varies, so it is not compared. With EIO equal to 5, the literal is the
  // 24-character message with no text in the middle, and a longer message proves that some text is
  // there.
  EXPECT_GT(error.message.size(), std::string_view("I/O error:  (os error 5)").size());
}

TEST(VaultErrorTest, ProgramRaisedClassesDecideOverTheirOwnText) {
  // The given text is dropped here, because this class has a fixed message.
  EXPECT_EQ(describe_io_error(IoErrorClass::already_exists, "no temporary name was free", "a.md"),
            VaultError(VaultErrorCode::exists, "Already exists", "a.md"));
  EXPECT_EQ(describe_io_error(IoErrorClass::not_a_directory, {}, "a"),
            VaultError(VaultErrorCode::not_a_dir, "Not a directory", "a"));
  EXPECT_EQ(describe_io_error(IoErrorClass::directory_not_empty, {}, "a"), describe_io_error(ENOTEMPTY, "a"));
  EXPECT_EQ(describe_io_error(IoErrorClass::storage_full, {}, "a"), describe_io_error(ENOSPC, "a"));
  // The class other has no fixed message, so it keeps the given text, without an errno suffix.
  EXPECT_EQ(describe_io_error(IoErrorClass::other, "broken pipe of dreams", "a").message,
            "I/O error: broken pipe of dreams");
  EXPECT_EQ(describe_io_error(std::make_error_code(std::errc::permission_denied), "a").code,
            VaultErrorCode::permission);
}

}  // namespace
}  // namespace corvane
