// Catalogue snapshots and gzip day files on arbitrary bytes. The first byte picks the reader:
// a snapshot file read back by both snapshot readers, or gzip data inflated (and, when it
// inflates, packed and inflated again to the same text).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/cache.hpp"
#include "api/requests.hpp"
#include "platform/env.hpp"

using namespace tulvitv;

namespace {

// Snapshots live beside $KESTO_DATA: point it at a private folder once.
const api::Account& account() {
  static const api::Account a = [] {
    auto dir = std::filesystem::temp_directory_path() / ("tulvitv-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::Env e = platform::Env::capture();
    e.set("KESTO_DATA", (dir / "data.json").string());
    platform::set_env(e);
    return api::Account{"http://fuzz.test", "u", "p"};
  }();
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    auto text = api::unpack(bytes);
    if (text) {
      auto again = api::pack(*text);
      if (!again || api::unpack(*again) != text) std::abort();
    }
    return 0;
  }
  const api::Kind kind = static_cast<api::Kind>(data[0] / 2 % 3);
  auto path = api::snapshot_path(account(), kind);
  if (!path) return 0;
  std::filesystem::create_directories(path->parent_path());
  {
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  (void)api::read_snapshot(account(), kind);
  (void)api::snapshot_lists(account(), kind);
  return 0;
}
