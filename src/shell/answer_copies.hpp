#pragma once

// Compressed copies of large file answers, kept in the data folder so that a
// file read again as it was need not be compressed again. A large vault's
// index cache is read whole at every opening, and compressing it for the page
// is most of its time on this side (over a second for tens of thousands of
// notes); written compressed by the page, it is recompressed here in the
// background once, and later openings send the copy.
//
// A copy is found by the plain bytes it stands for: their size and two
// checksums of them (CRC-32 and Adler-32), summed on every core, which is
// far cheaper than decompressing the copy to compare. Its own bytes are
// checked against a CRC-32 of them kept in its name, and its layout and
// trailer against the plain bytes: the file stays the only record, and a
// stale or damaged copy is never sent (it is deleted, and the answer
// compressed as before).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/background_jobs.hpp"

namespace corvane {

/// Answers smaller than this are compressed afresh: it takes milliseconds.
inline constexpr std::size_t kCopyFromBytes = 1024 * 1024;

/// How many copies the folder keeps, the least recently used going first.
inline constexpr std::size_t kKeptCopies = 4;

/// What a copy is found by: its plain bytes' size and checksums.
struct PlainKey {
  std::size_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t adler = 0;
};

/// Compressed copies of plain bytes (each `gzip_compress`'s output), in one folder.
class AnswerCopies {
 public:
  /// The key of `plain`, its checksums summed on several threads.
  static PlainKey key_of(std::string_view plain);

  /// Keeps copies in `folder` (made when the first copy is stored, private to the user).
  explicit AnswerCopies(std::filesystem::path folder, std::size_t kept = kKeptCopies);
  /// Copies queued and not yet begun are dropped; one being written is finished.
  ~AnswerCopies();
  AnswerCopies(const AnswerCopies&) = delete;
  AnswerCopies& operator=(const AnswerCopies&) = delete;

  /// The stored copy of the plain bytes of `key`, checked whole against its
  /// own checksum and its layout against the key; nothing when there is none
  /// or it fails the check (such a copy is deleted).
  std::optional<std::string> find(const PlainKey& key) const;
  std::optional<std::string> find(std::string_view plain) const { return find(key_of(plain)); }

  /// Stores `compressed`, the gzip stream made by `gzip_compress` of the
  /// plain bytes of `key`, in the background.
  void keep(const PlainKey& key, std::string compressed);

  /// Compresses `plain` and stores the copy, in the background.
  void make(std::string plain);

  /// Waits until every copy queued so far is stored (or given up).
  void settle();

  /// The folder the copies are kept in.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void store(const PlainKey& key, const std::string& compressed) const;
  void drop_oldest() const;

  const std::filesystem::path folder_;
  const std::size_t kept_;
  // Last: its jobs use the members above, which go after it.
  BackgroundJobs jobs_{BackgroundJobs::Queue::every_job, BackgroundJobs::AtEnd::drop_queued};
};

}  // namespace corvane
