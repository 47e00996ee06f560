#pragma once

// Compressed copies of large file answers, kept in the data folder so that a
// file read again as it was need not be compressed again. A large vault's
// index cache is read whole at every opening, and compressing it for the page
// is most of its time on this side (over a second for tens of thousands of
// notes); written compressed by the page, it is recompressed here in the
// background once, and later openings send the copy.
//
// A copy is found by the plain bytes it stands for (their size and CRC-32) and
// sent only once it has been decompressed and compared with them byte for
// byte: the file stays the only record, and a stale or damaged copy is never
// sent (it is deleted, and the answer compressed as before).

#include <cstddef>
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

/// Compressed copies of plain bytes (each `gzip_compress`'s output), in one folder.
class AnswerCopies {
 public:
  /// Keeps copies in `folder` (made when the first copy is stored, private to the user).
  explicit AnswerCopies(std::filesystem::path folder, std::size_t kept = kKeptCopies);
  /// Copies queued and not yet begun are dropped; one being written is finished.
  ~AnswerCopies();
  AnswerCopies(const AnswerCopies&) = delete;
  AnswerCopies& operator=(const AnswerCopies&) = delete;

  /// The stored copy of `plain`, checked to decompress to exactly these bytes;
  /// nothing when there is none or it does not (a copy that fails the check is deleted).
  std::optional<std::string> find(std::string_view plain) const;

  /// Stores `compressed`, the gzip stream of `plain_size` plain bytes made by
  /// `gzip_compress`, in the background.
  void keep(std::size_t plain_size, std::string compressed);

  /// Compresses `plain` and stores the copy, in the background.
  void make(std::string plain);

  /// Waits until every copy queued so far is stored (or given up).
  void settle();

  /// The folder the copies are kept in.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void store(std::size_t plain_size, const std::string& compressed) const;
  void drop_oldest() const;

  const std::filesystem::path folder_;
  const std::size_t kept_;
  // Last: its jobs use the members above, which go after it.
  BackgroundJobs jobs_{BackgroundJobs::Queue::every_job, BackgroundJobs::AtEnd::drop_queued};
};

}  // namespace corvane
