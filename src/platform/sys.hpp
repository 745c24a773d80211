#pragma once
// Small system services of the Linux layer: free disk space, the program's own folder, files
// mapped into memory and run-time library loading.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::platform {

// Wall-clock milliseconds since 1970-01-01 UTC (sub-second part truncated).
int64_t now_ms();

// Bytes free to the calling (unprivileged) user on the disk that holds `path` (statvfs f_bavail
// times f_frsize); nothing when the query fails.
std::optional<uint64_t> free_bytes(const std::filesystem::path& path);

// The size of the disk that holds `path` and the bytes on it free to the calling user (statvfs
// f_blocks and f_bavail times f_frsize); nothing when the query fails.
struct Volume {
  uint64_t total = 0;
  uint64_t free = 0;
};
std::optional<Volume> volume(const std::filesystem::path& path);

// Runs a program (looked up on PATH, started with posix_spawnp and an argument vector, never a
// shell) and returns everything it wrote to its standard output once it has ended; its standard
// error is dropped. Nothing when the program cannot be started. Blocks until the child exits.
std::optional<std::string> run_output(const std::vector<std::string>& argv);

// The folder of the running program (parent of /proc/self/exe); nothing when unknown.
std::optional<std::filesystem::path> exe_dir();

// A regular file's bytes, mapped read-only and shared: pages are read from the page cache when
// first touched, never copied into the heap, and count as the file's, not the program's own
// memory. Meant for files that are replaced whole (system fonts), not written in place: a file
// cut short under a mapping would fault on its lost pages.
class MappedFile {
 public:
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Nothing when the file cannot be opened, is not a regular file or cannot be mapped. An empty
  // file maps to no bytes.
  static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path);

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  size_t size_ = 0;
};

// A library loaded with dlopen. Closed when the value is dropped unless `keep` was called.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Library& operator=(Library&& o) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads `name` (a path, or a bare name left to the system's search) with RTLD_NOW | RTLD_LOCAL.
  // On failure the text is dlerror's.
  static std::optional<Library> open(const std::string& name, std::string* error = nullptr);

  // The address of an exported symbol, or null.
  void* sym(const char* name) const;
  // Leaves the library loaded for the rest of the process.
  void keep() { h_ = nullptr; }
  void* handle() const { return h_; }

 private:
  explicit Library(void* h) : h_(h) {}
  void* h_ = nullptr;
};

}  // namespace tulvitv::platform
