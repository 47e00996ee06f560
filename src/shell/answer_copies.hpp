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
//
// Reading and summing hundreds of megabytes still takes a good part of a
// second, at every opening. So next to a copy the folder keeps the identity
// of the last file seen holding its plain bytes (FileIdentity: device, inode,
// size, modification and change times), and a read of a file in that same
// state is answered with the copy without the file being read. An identity
// is kept only once its change time lies a whole tick of the coarsest file
// system clock before the bytes were read (so that any later change moves
// it); for a file just written, the background reads it again once that is
// so. Any change, through this program or not, gives the file another
// identity, and the file is then read and summed as before.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/background_jobs.hpp"
#include "vault/file_identity.hpp"

namespace corvane {

/// Answers smaller than this are compressed afresh: it takes milliseconds.
inline constexpr std::size_t kCopyFromBytes = 1024 * 1024;

/// How many copies the folder keeps, the least recently used going first.
inline constexpr std::size_t kKeptCopies = 4;

/// The coarsest clock tick of the file systems a vault may be on (FAT keeps
/// times to two seconds): a change time this far before a read is bound to
/// move with any later change.
inline constexpr std::chrono::nanoseconds kChangeTimeTick = std::chrono::seconds(2);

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
  explicit AnswerCopies(std::filesystem::path folder, std::size_t kept = kKeptCopies,
                        std::chrono::nanoseconds tick = kChangeTimeTick);
  /// Copies queued and not yet begun are dropped; one being written is finished.
  ~AnswerCopies();
  AnswerCopies(const AnswerCopies&) = delete;
  AnswerCopies& operator=(const AnswerCopies&) = delete;

  /// The stored copy of the plain bytes of `key`, checked whole against its
  /// own checksum and its layout against the key; nothing when there is none
  /// or it fails the check (such a copy is deleted).
  std::optional<std::string> find(const PlainKey& key) const;
  std::optional<std::string> find(std::string_view plain) const { return find(key_of(plain)); }

  /// The copy of the bytes of the file in the state `identity`, when a file
  /// in that state was seen holding the plain bytes of a copy, checked as
  /// `find` checks it (a copy that fails is deleted with its identity).
  std::optional<std::string> find_known(const FileIdentity& identity) const;

  /// As `find_known`, for a copy going to the page in parts of `part_bytes`:
  /// read and checked side by side in those parts, each handed to `encode` as
  /// it is read, so that the copy is never held whole. Nothing for a copy
  /// smaller than `whole_below` (that goes whole: `find_known`).
  struct Parts {
    std::size_t size = 0;  // the copy's bytes
    std::vector<std::string> encoded;
  };
  std::optional<Parts> find_known_parts(const FileIdentity& identity, std::size_t part_bytes, std::size_t whole_below,
                                        const std::function<std::string(std::string_view)>& encode) const;

  /// The file `seen` held the plain bytes of `key` (read whole): once the copy
  /// of them is stored, a read of the file in the same state finds it by
  /// `find_known`. Nothing is kept while the file's change time could still
  /// move within its tick, or when there is no copy.
  void remember(const FileSeen& seen, const PlainKey& key);

  /// The file `seen` was just written whole: in the background, once its
  /// change time is a tick old, it is read again and summed, and remembered
  /// for the copy of its bytes (when there is one and it is still the same file).
  void learn(FileSeen seen);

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
  std::optional<PlainKey> known_key(const FileIdentity& identity) const;
  std::vector<std::pair<std::filesystem::path, std::uint32_t>> copies_of(const PlainKey& key) const;
  void store(const PlainKey& key, const std::string& compressed) const;
  void store_identity(const FileIdentity& identity, const PlainKey& key) const;
  void drop_oldest() const;

  const std::filesystem::path folder_;
  const std::size_t kept_;
  const std::chrono::nanoseconds tick_;
  std::atomic<bool> closing_{false};
  // Last: its jobs use the members above, which go after it.
  BackgroundJobs jobs_{BackgroundJobs::Queue::every_job, BackgroundJobs::AtEnd::drop_queued};
};

}  // namespace corvane
