#pragma once
// The background profile writer: the UI thread hands it the profile's bytes and target path, one
// writer thread puts them on disk with the same safe write as `Store::save`. A frame never waits
// on the disk for a save.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tulvitv::store {

struct Store;

// One writer thread behind a latest-wins slot. Handed-in snapshots are written in the order they
// were handed in; a snapshot still waiting is replaced by a newer one for the same path (the newer
// holds the whole document, so nothing is lost). The thread starts with the first snapshot.
// All members are for the one owning (UI) thread.
class Saver {
 public:
  Saver();
  // Flushes: everything handed in is on disk (or failed) before the thread ends.
  ~Saver();
  Saver(Saver&&) noexcept;
  Saver& operator=(Saver&&) noexcept;  // flushes and ends this writer first

  // Turns `s` into its file bytes and takes the profile path (`store::path`) now, on the calling
  // thread, and hands both to the writer. Never waits on the disk. An empty path saves nothing.
  void save(const Store& s);
  // Hands `bytes` for `path` to the writer.
  void submit(std::filesystem::path path, std::string bytes);
  // Waits until everything handed in so far is on disk or has failed.
  void flush();
  // The outcome of the newest write finished since the last call, without waiting; none when no
  // write finished since. A failure's text is in the user's words, naming the profile and why
  // ("…: No space left on device."): the window shows it as it stands.
  std::optional<std::expected<void, std::string>> take_result();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace detail {

// Shared by `Store::save` and `Saver` so that both write alike and never undo each other.
// Order of profile snapshots across both paths: a snapshot takes its ticket when its bytes are made.
uint64_t next_ticket();
// The safe write of the profile: the "never save over a profile that could not be read" rule,
// the profile's locks (this process's claim, else taken for the write; refused while another
// process holds either), the folder, the file the profile's name leads to, a 0600 temporary file of a name no other writer uses, flushed to
// disk and removed when the write fails, the rename, the folder flushed. One write at a time in
// the process. A snapshot older (by ticket) than one already written to the same path
// is skipped as done: the newer document is on disk.
std::expected<void, std::string> write_profile(const std::filesystem::path& p, std::string_view bytes,
                                               uint64_t ticket);

}  // namespace detail
}  // namespace tulvitv::store
