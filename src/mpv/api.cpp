#include "mpv/api.hpp"

#include <atomic>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::mpv {
namespace fs = std::filesystem;

std::expected<Api, std::string> Api::load(platform::Library lib) {
  Api a;
  bool ok = true;
  std::string missing;
  auto get = [&](auto& slot, const char* name) {
    if (!ok) return;
    void* p = lib.sym(name);
    if (!p) {
      ok = false;
      missing = name;
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
  };
  get(a.create, "mpv_create");
  get(a.initialize, "mpv_initialize");
  get(a.set_option_string, "mpv_set_option_string");
  get(a.set_property_string, "mpv_set_property_string");
  get(a.get_property, "mpv_get_property");
  get(a.get_property_string, "mpv_get_property_string");
  get(a.free, "mpv_free");
  get(a.command, "mpv_command");
  get(a.wait_event, "mpv_wait_event");
  get(a.error_string, "mpv_error_string");
  get(a.terminate_destroy, "mpv_terminate_destroy");
  get(a.render_context_create, "mpv_render_context_create");
  get(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
  get(a.render_context_update, "mpv_render_context_update");
  get(a.render_context_render, "mpv_render_context_render");
  get(a.render_context_free, "mpv_render_context_free");
  if (!ok) return std::unexpected("the library lacks " + missing);  // `lib` closes it
  a.library = lib.handle();
  lib.keep();
  return a;
}

std::vector<std::string> candidates() {
  std::vector<std::string> out;
  if (auto v = platform::env().unicode("KESTO_LIBMPV"); v && fs::path(*v).is_absolute())
    out.push_back(*v);
  if (auto dir = platform::exe_dir()) {
    out.push_back((*dir / "libmpv.so.2").string());
    out.push_back((*dir / "libmpv.so").string());
  }
  out.emplace_back("libmpv.so.2");
  out.emplace_back("libmpv.so");
  return out;
}

std::expected<Api, std::string> search(const std::vector<std::string>& cands,
                                       const std::function<std::optional<fs::path>()>& inside_fn) {
  std::vector<std::string> absolute, other;
  for (const auto& c : cands) (fs::path(c).is_absolute() ? absolute : other).push_back(c);

  auto try_path = [](const std::string& p) -> std::optional<Api> {
    auto lib = platform::Library::open(p);
    if (!lib) return std::nullopt;
    auto a = Api::load(std::move(*lib));
    if (!a) return std::nullopt;
    return *a;
  };
  auto try_absolute = [&](const std::string& p) -> std::optional<Api> {
    std::error_code ec;
    // No information about the path (missing, unreachable): skip it without a load attempt.
    if (!fs::exists(fs::path(p), ec) || ec) return std::nullopt;
    return try_path(p);
  };

  for (const auto& p : absolute)
    if (auto a = try_absolute(p)) return *a;
  if (inside_fn) {
    if (auto p = inside_fn())
      if (auto a = try_absolute(p->string())) return *a;
  }
  for (const auto& p : other)
    if (auto a = try_path(p)) return *a;
  return std::unexpected(std::string(packed() ? LOAD_FAILED : LIBRARY_MISSING));
}

namespace {
// Set once `api()`'s result is fixed; read without a lock by `available_now`.
std::atomic<bool> settled{false};
}  // namespace

std::expected<const Api*, std::string> api() {
  static std::once_flag once;
  static std::expected<Api, std::string> result = std::unexpected(std::string());
  std::call_once(once, [] {
    // libmpv refuses to start unless numbers are formatted the "C" way; the program never
    // changes LC_NUMERIC, but a library might have.
    if (const char* cur = std::setlocale(LC_NUMERIC, nullptr); cur && std::strcmp(cur, "C") != 0)
      std::setlocale(LC_NUMERIC, "C");
    result = search(candidates(), [] { return inside(); });
    settled.store(true, std::memory_order_release);
  });
  if (!result) return std::unexpected(result.error());
  return &*result;
}

std::expected<void, std::string> available() {
  auto a = api();
  if (!a) return std::unexpected(a.error());
  return {};
}

namespace {

// Who hears the end of the search: a `done` may come after the search was started without one
// (a frame asked first), or after the search ended; it runs exactly once either way.
struct LoadWatch {
  std::mutex m;
  bool started = false;                // the search thread was started
  bool ended = false;                  // its result is fixed; a later `done` runs at once
  std::vector<std::function<void()>> waiting;  // `done`s to run when it ends
};
LoadWatch& load_watch() {
  static LoadWatch w;
  return w;
}

}  // namespace

void load_ahead(std::function<void()> done) {
  LoadWatch& w = load_watch();
  bool start = false, ended = false;
  {
    std::lock_guard lk(w.m);
    ended = w.ended;
    if (!ended && done) w.waiting.push_back(std::move(done));
    start = !std::exchange(w.started, true);
  }
  if (ended) {
    if (done) done();
    return;
  }
  if (!start) return;
  platform::start_thread([&w] {
    (void)api();
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lk(w.m);
      w.ended = true;
      run.swap(w.waiting);
    }
    for (auto& f : run) f();
  });
}

bool loaded_now() { return settled.load(std::memory_order_acquire) && api().has_value(); }

std::optional<std::expected<void, std::string>> available_now() {
  if (!settled.load(std::memory_order_acquire)) {
    load_ahead();
    return std::nullopt;
  }
  return available();
}

std::optional<Packed> packed() { return std::nullopt; }

namespace {

// Inflates one gzip member into `out`; false on any error or a short stream.
bool gunzip_to(std::string_view gz, std::ofstream& out) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::vector<char> buf(32768);
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.write(buf.data(), static_cast<std::streamsize>(buf.size() - zs.avail_out));
    if (!out) {
      rc = Z_ERRNO;
      break;
    }
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      rc = Z_DATA_ERROR;  // truncated member
      break;
    }
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

}  // namespace

std::optional<fs::path> unpack(const fs::path& root, const Packed& p) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec && !fs::is_directory(root)) return std::nullopt;
  const fs::path dir = root / ("mpv-" + p.build_id);
  const fs::path target = dir / std::string(LIB_NAME);

  if (!fs::exists(target, ec)) {
    fs::create_directories(dir, ec);
    if (ec && !fs::is_directory(dir)) return std::nullopt;
    const fs::path part = dir / (std::string(LIB_NAME) + "." + std::to_string(::getpid()) + ".part");
    bool ok;
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      ok = out && gunzip_to(p.gz, out);
      out.close();
      ok = ok && !out.fail();
    }
    if (ok) {
      fs::rename(part, target, ec);
      ok = !ec;
    }
    // Leftovers of this and earlier attempts (part files of other processes) go.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->path() == target) continue;
      std::error_code rm;
      if (!it->is_directory(rm)) fs::remove(it->path(), rm);
    }
    // A failed write is forgiven when another process of the same build wrote the file meanwhile.
    if (!ok && !fs::exists(target, ec)) return std::nullopt;
  }

  // Copies of other builds are removed.
  auto it = fs::directory_iterator(root, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto name = it->path().filename().string();
    std::error_code d;
    if (name.starts_with("mpv-") && it->path() != dir && it->is_directory(d))
      fs::remove_all(it->path(), d);
  }
  return target;
}

std::optional<fs::path> inside() {
  auto pk = packed();
  if (!pk) return std::nullopt;
  auto local = platform::local_dir();
  if (!local) return std::nullopt;
  return unpack(*local / "TulviTV", *pk);
}

namespace {
std::atomic<GlLookup> g_gl_lookup{nullptr};
}  // namespace

void set_gl_lookup(GlLookup lookup) { g_gl_lookup.store(lookup); }

extern "C" void* gl_proc(void*, const char* name) {
  if (!name) return nullptr;
  if (GlLookup lookup = g_gl_lookup.load()) {
    if (void* p = lookup(name)) return p;
  }
  return ::dlsym(RTLD_DEFAULT, name);
}

std::optional<uint64_t> free_bytes(const fs::path& path) { return platform::free_bytes(path); }

}  // namespace tulvitv::mpv
