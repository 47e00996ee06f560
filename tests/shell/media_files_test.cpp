/*
 * Checks the steps that turn a media request into an answer: a percent-encoded address becomes an
 * absolute path, the path's extension picks the content type and whether ranges are served, a
 * range header is cut down to a slice of the file, and only a regular file is opened. The tests
 * call the functions directly, with no server between.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "shell/media_files.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

TEST(MediaAddress, DecodesToAnAbsolutePath) {
  EXPECT_EQ(decode_media_path("/%2Fhome%2Fme%2FVault%2Fa%20b.png"), "/home/me/Vault/a b.png");
  EXPECT_EQ(decode_media_path("/%2Fv%2F%C3%A9t%C3%A9.mp3"), "/v/\xc3\xa9t\xc3\xa9.mp3");
  EXPECT_EQ(decode_media_path("%2Fplain"), "/plain");
  // One leading slash is dropped before decoding, so "/relative%2Fa.png" leaves a path that isn't
  // absolute. An encoded zero byte is refused because a C call would end the path there.
  for (const char* bad : {"/relative%2Fa.png", "/", "", "/%2", "/%zz", "/%2Fa%00b.png", "/%"})
    EXPECT_FALSE(decode_media_path(bad)) << bad;
}

TEST(MediaAddress, ContentTypesAndRanges) {
  EXPECT_EQ(media_content_type("/v/a.PNG"), "image/png");
  EXPECT_EQ(media_content_type("/v/a.mp4"), "video/mp4");
  EXPECT_EQ(media_content_type("/v/a.mp3"), "audio/mpeg");
  // The dot sits in the directory name, so it must not count as an extension.
  EXPECT_EQ(media_content_type("/v.d/noext"), "application/octet-stream");
  EXPECT_TRUE(media_supports_ranges("/v/a.webm"));
  EXPECT_TRUE(media_supports_ranges("/v/a.ogg"));
  EXPECT_FALSE(media_supports_ranges("/v/a.png"));
}

using Pair = std::pair<std::uint64_t, std::uint64_t>;

TEST(MediaRanges, HeaderForms) {
  constexpr std::uint64_t size = 1000;
  auto range = [](std::optional<std::string_view> header, std::uint64_t file_size) {
    return choose_range(header, file_size);
  };
  auto slice = [](const RangeChoice& choice) {
    const auto* value = std::get_if<ByteRange>(&choice);
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    // The all-ones pair means "not a slice", so a wrong alternative fails the comparison instead
    // of throwing.
    return value ? Pair{value->first, value->last} : Pair{~0ull, ~0ull};
  };
  EXPECT_TRUE(std::holds_alternative<WholeFile>(range(std::nullopt, size)));
  EXPECT_EQ(slice(range("bytes=0-", size)), Pair(0ull, 999ull));
  EXPECT_EQ(slice(range("bytes=100-199", size)), Pair(100ull, 199ull));
  EXPECT_EQ(slice(range("bytes=900-5000", size)), Pair(900ull, 999ull));
  EXPECT_EQ(slice(range("bytes=-100", size)), Pair(900ull, 999ull));
  EXPECT_EQ(slice(range("bytes=-5000", size)), Pair(0ull, 999ull));
  EXPECT_EQ(slice(range(" Bytes=1-1 ", size)), Pair(1ull, 1ull));
  // With 1000 bytes the last valid offset is 999. An empty suffix and an empty file leave no byte
  // to send either.
  EXPECT_TRUE(std::holds_alternative<Unsatisfiable>(range("bytes=1000-", size)));
  EXPECT_TRUE(std::holds_alternative<Unsatisfiable>(range("bytes=-0", size)));
  EXPECT_TRUE(std::holds_alternative<Unsatisfiable>(range("bytes=0-", 0)));
  // A header that is malformed, uses another unit or asks for several ranges counts as absent, not
  // as an error.
  for (const char* ignored : {"items=0-1", "bytes=0-1,5-6", "bytes=5-1", "bytes=a-b", "bytes=", "bytes=-", "garbage"})
    EXPECT_TRUE(std::holds_alternative<WholeFile>(range(ignored, size))) << ignored;
  // An open-ended range of a large file answers one bounded slice.
  EXPECT_EQ(slice(range("bytes=0-", 1ull << 40)), Pair(0ull, kMaxRangeAnswer - 1));
}

TEST(MediaFiles, OnlyRegularFilesOpen) {
  testing::TempDir temp;
  temp.write("a.png", "png bytes");
  const auto opened = open_regular_file((temp / "a.png").string());
  ASSERT_TRUE(std::holds_alternative<OpenedFile>(opened));
  EXPECT_EQ(std::get<OpenedFile>(opened).size, 9u);
  ::close(std::get<OpenedFile>(opened).fd);

  // A named pipe would hang a reader that waited for a writer.
  const auto pipe_path = (temp / "pipe.mp3").string();
  ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
  // The int alternative carries an errno value, as the missing file below shows.
  EXPECT_TRUE(std::holds_alternative<int>(open_regular_file(pipe_path)));

  EXPECT_TRUE(std::holds_alternative<int>(open_regular_file(temp.path().string())));
  EXPECT_EQ(std::get<int>(open_regular_file((temp / "missing.png").string())), ENOENT);
}

}  // namespace
}  // namespace corvane
