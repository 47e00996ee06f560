/*
 * Fixes the exact JSON that errors, releases, check results, install results, progress and status
 * are turned into. Most expectations compare the dumped text, so the order of keys and the
 * presence of nulls count as much as the names and values. The status is the exception after its
 * first dump: single fields are then looked up in the result.
 */
#include "update/records.hpp"

#include <gtest/gtest.h>

#include "update/errors.hpp"

namespace corvane::update {
namespace {

TEST(UpdateRecords, ErrorsCarryTheirWireNameAndText) {
  // The wire names are spelled out here instead of being derived from the enumerators, so an
  // altered string in the conversion shows up as a failure.
  const std::pair<UpdateErrorCode, std::string_view> names[] = {
      {UpdateErrorCode::unsupported, "UNSUPPORTED"},
      {UpdateErrorCode::blocked, "BLOCKED"},
      {UpdateErrorCode::offline, "OFFLINE"},
      {UpdateErrorCode::http, "HTTP"},
      {UpdateErrorCode::malformed, "MALFORMED"},
      {UpdateErrorCode::too_large, "TOO_LARGE"},
      {UpdateErrorCode::hash_mismatch, "HASH_MISMATCH"},
      {UpdateErrorCode::no_update, "NO_UPDATE"},
      {UpdateErrorCode::busy, "BUSY"},
      {UpdateErrorCode::needs_permission, "NEEDS_PERMISSION"},
      {UpdateErrorCode::local, "LOCAL"},
  };
  for (const auto& [code, name] : names) {
    EXPECT_EQ(to_json(UpdateError(code, "x")).dump(), R"({"code":")" + std::string(name) + R"(","message":"x"})");
  }
  // The helper puts its argument into a fixed sentence under the malformed code. The expected text
  // contains a closing parenthesis followed by a quote, which would end a plain raw string early,
  // hence the j delimiter.
  EXPECT_EQ(to_json(invalid_manifest("signature")).dump(),
            R"j({"code":"MALFORMED","message":"The update information is not valid (signature)"})j");
  // A general failure is reported under the OFFLINE code, with the given text after a fixed
  // prefix.
  EXPECT_EQ(to_json(update_failed("boom")).dump(), R"({"code":"OFFLINE","message":"Update failed: boom"})");
}

TEST(UpdateRecords, AnAvailableAnswerCarriesTheWholeReleaseWithNullsWritten) {
  // The missing date must appear as null and not be left out, so a reader finds the same keys in
  // each release. The kind inside the payload follows from which payload type the release holds.
  const UpdateRelease desktop{"0.3.0", "Fixes", std::nullopt, WindowsPayload{"https://u.test/p", "c2ln"}};
  EXPECT_EQ(to_json(UpdateCheckResult(CheckAvailable{desktop})).dump(),
            R"({"result":"available","update":{"version":"0.3.0","notes":"Fixes","pubDate":null,)"
            R"("payload":{"kind":"windows","url":"https://u.test/p","signature":"c2ln"}}})");
  const UpdateRelease android{"1.0.0", "", "2026-01-01",
                              AndroidPayload{"https://u.test/a.apk", std::string(64, 'a'), 10, 1000000}};
  EXPECT_EQ(to_json(android).dump(),
            R"({"version":"1.0.0","notes":"","pubDate":"2026-01-01","payload":{"kind":"android",)"
            R"("url":"https://u.test/a.apk","sha256":")" +
                std::string(64, 'a') + R"(","size":10,"versionCode":1000000}})");

  // Skip reasons are written with hyphens, while results and install states use camel case, as in
  // upToDate and needsPermission.
  EXPECT_EQ(to_json(UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::not_enabled})).dump(),
            R"({"result":"skipped","reason":"not-enabled"})");
  EXPECT_EQ(to_json(UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::checked_recently})).dump(),
            R"({"result":"skipped","reason":"checked-recently"})");
  EXPECT_EQ(to_json(UpdateCheckResult(CheckUpToDate{"0.2.0"})).dump(), R"({"result":"upToDate","version":"0.2.0"})");
  EXPECT_EQ(to_json(InstallResult::needs_permission).dump(), R"({"state":"needsPermission"})");
  EXPECT_EQ(to_json(InstallResult::installer_opened).dump(), R"({"state":"installerOpened"})");
  EXPECT_EQ(to_json(UpdateProgress{5, 10}).dump(), R"({"downloaded":5,"total":10})");

  // Sets only three fields, so the dump shows what an untouched status looks like: the remaining
  // fields are null.
  UpdateStatus status;
  status.supported = true;
  status.platform = UpdatePlatform::windows;
  status.current_version = "0.2.0";
  EXPECT_EQ(to_json(status).dump(),
            R"({"supported":true,"platform":"windows","currentVersion":"0.2.0","auto":null,"lastCheckMs":null,)"
            R"("host":null,"found":null})");
  // False has to come out as false and not as null, because null is what an unset value gives. The
  // member is called automatic but is written under the key auto.
  status.automatic = false;
  status.last_check_ms = 12;
  status.host = "updates.test";
  // The stored release is nested whole under found, so its version can be read from there.
  status.found = desktop;
  EXPECT_EQ(to_json(status)["auto"], false);
  EXPECT_EQ(to_json(status)["lastCheckMs"], 12);
  EXPECT_EQ(to_json(status)["found"]["version"], "0.3.0");
}

}  // namespace
}  // namespace corvane::update
