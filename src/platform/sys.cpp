#include "platform/sys.hpp"

#include <dlfcn.h>
#include <chrono>
#include <sys/statvfs.h>

namespace tulvitv::platform {

std::optional<uint64_t> free_bytes(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::optional<std::filesystem::path> exe_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

Library::~Library() {
  if (h_) ::dlclose(h_);
}

Library& Library::operator=(Library&& o) noexcept {
  if (this != &o) {
    if (h_) ::dlclose(h_);
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

std::optional<Library> Library::open(const std::string& name, std::string* error) {
  ::dlerror();
  void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) {
      const char* e = ::dlerror();
      *error = e ? e : "cannot load " + name;
    }
    return std::nullopt;
  }
  return Library(h);
}

void* Library::sym(const char* name) const { return h_ ? ::dlsym(h_, name) : nullptr; }

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tulvitv::platform
