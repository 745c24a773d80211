#include "api/readers.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "api/bigmem.hpp"
#include "api/civil.hpp"
#include "api/trim.hpp"
#include "api/xmltv.hpp"
#include "names/names.hpp"
#include "names/spread.hpp"
#include "text.hpp"

namespace tulvitv::api {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One JSON value as the readings see it, whatever parser produced it. Strings are views into the
// parser's own storage.
struct Raw {
  enum class T : uint8_t { Missing, Null, Bool, Int, UInt, Double, String, Other } t = T::Missing;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string_view str;
};

Raw raw(const nlohmann::json& v) {
  Raw r;
  switch (v.type()) {
    case nlohmann::json::value_t::null: r.t = Raw::T::Null; break;
    case nlohmann::json::value_t::boolean: r.t = Raw::T::Bool; r.b = v.get<bool>(); break;
    case nlohmann::json::value_t::number_integer: r.t = Raw::T::Int; r.i = v.get<int64_t>(); break;
    case nlohmann::json::value_t::number_unsigned: r.t = Raw::T::UInt; r.u = v.get<uint64_t>(); break;
    case nlohmann::json::value_t::number_float: r.t = Raw::T::Double; r.d = v.get<double>(); break;
    case nlohmann::json::value_t::string: r.t = Raw::T::String; r.str = v.get_ref<const std::string&>(); break;
    default: r.t = Raw::T::Other; break;
  }
  return r;
}

Raw member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  return raw(*it);
}

std::string text_of(const Raw& r) {
  switch (r.t) {
    case Raw::T::String: return std::string(r.str);
    case Raw::T::Int: return std::to_string(r.i);
    case Raw::T::UInt: return std::to_string(r.u);
    case Raw::T::Double: return text_from_double(r.d);
    case Raw::T::Bool: return r.b ? "true" : "false";
    default: return {};
  }
}

int64_t int_of(const Raw& r) {
  switch (r.t) {
    case Raw::T::Bool: return r.b ? 1 : 0;
    case Raw::T::Int: return r.i;
    case Raw::T::UInt: return r.u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(r.u);
    case Raw::T::Double: return int_from_double(r.d);
    case Raw::T::String: return int_from_text(r.str);
    default: return 0;
  }
}

double float_of(const Raw& r) {
  switch (r.t) {
    case Raw::T::Int: return static_cast<double>(r.i);
    case Raw::T::UInt: return static_cast<double>(r.u);
    case Raw::T::Double: return r.d;
    case Raw::T::String: return float_from_text(r.str);
    default: return 0.0;
  }
}

// The first `n` characters (code points) of `s`.
std::string first_chars(std::string_view s, size_t n) {
  size_t pos = 0;
  for (size_t k = 0; k < n && pos < s.size(); ++k) text::next_cp(s, pos);
  return std::string(s.substr(0, pos));
}

bool four_digits(std::string_view t) {
  return t.size() >= 4 && std::all_of(t.begin(), t.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

// The fields an item is built from, in the order of the table of records.
struct ItemFields {
  Raw stream_id, series_id, name, stream_icon, cover, category_id, container_extension,
      epg_channel_id, year, release_date, releaseDate, genre, num, rating, added, last_modified,
      tv_archive, tv_archive_duration, is_adult;

  Raw* slot(std::string_view k) {
    // Dispatch on the first byte keeps this cheap for the many keys that are not read.
    switch (k.empty() ? 0 : k[0]) {
      case 'a': if (k == "added") return &added; break;
      case 'c':
        if (k == "cover") return &cover;
        if (k == "category_id") return &category_id;
        if (k == "container_extension") return &container_extension;
        break;
      case 'e': if (k == "epg_channel_id") return &epg_channel_id; break;
      case 'g': if (k == "genre") return &genre; break;
      case 'i': if (k == "is_adult") return &is_adult; break;
      case 'l': if (k == "last_modified") return &last_modified; break;
      case 'n':
        if (k == "name") return &name;
        if (k == "num") return &num;
        break;
      case 'r':
        if (k == "rating") return &rating;
        if (k == "release_date") return &release_date;
        if (k == "releaseDate") return &releaseDate;
        break;
      case 's':
        if (k == "stream_id") return &stream_id;
        if (k == "series_id") return &series_id;
        if (k == "stream_icon") return &stream_icon;
        break;
      case 't':
        if (k == "tv_archive") return &tv_archive;
        if (k == "tv_archive_duration") return &tv_archive_duration;
        break;
      case 'y': if (k == "year") return &year; break;
    }
    return nullptr;
  }
};

// A trimmed text read as a decimal floating-point number; nothing when it is none.
std::optional<double> number_from_text(std::string_view t) {
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (p != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, as a float parse does.
    bool neg = t[0] == '-';
    bool tiny = t.find_first_of("eE") != std::string_view::npos &&
                t[t.find_first_of("eE") + 1] == '-';
    if (tiny) return neg ? -0.0 : 0.0;
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// Whether an item's id is one whole number of the 64-bit range, so that the item is one channel,
// film or series of its own; list readers drop the items whose id is not. An id beyond the range
// reads saturated (1e300, "1e400" and 2^64 would all be one channel); an id that is no number
// (missing, null, a list, an object, letters, an empty or "nan" text), a boolean, or a number with
// a fraction (0.5, -0.9, 1e-300, "12.9") reads truncated to another item's id or to 0: every such
// item would be one more "Channel 0" that plays nothing. A whole number written as a float or a
// decimal text (3.0, 1e18, "1e3") is that number.
bool id_fits(const Raw& r) {
  constexpr double kTwo63 = 9223372036854775808.0;
  auto whole = [&](double d) { return d < kTwo63 && d >= -kTwo63 && std::trunc(d) == d; };
  switch (r.t) {
    case Raw::T::Int: return true;
    case Raw::T::UInt: return r.u <= static_cast<uint64_t>(kMax);
    case Raw::T::Double: return whole(r.d);
    case Raw::T::String: {
      std::string store;
      std::string_view t = trim_view(r.str, store);
      std::string_view digits = t;
      bool neg = false;
      if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        neg = digits[0] == '-';
        digits.remove_prefix(1);
      }
      if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t v = 0;
        for (char c : digits)
          if (__builtin_mul_overflow(v, 10, &v) || (neg ? __builtin_sub_overflow(v, c - '0', &v)
                                                        : __builtin_add_overflow(v, c - '0', &v)))
            return false;
        return true;
      }
      // Not plain digits: a decimal text of a whole number ("1e3", "12.0") is that number. A
      // fraction too small for a double ("1e-400") reads as 0 and is no id either.
      std::optional<double> d = number_from_text(t);
      if (!d || !whole(*d)) return false;
      const std::string_view mantissa = t.substr(0, t.find_first_of("eE"));
      return *d != 0 || mantissa.find_first_of("123456789") == std::string_view::npos;
    }
    default: return false;  // missing, null, a boolean, a list or an object
  }
}

bool id_fits(const ItemFields& f, Kind kind) { return id_fits(kind == Kind::Series ? f.series_id : f.stream_id); }

// The text reading of a value as a view: strings as they are, other values formatted into `store`.
std::string_view text_view(const Raw& r, std::string& store) {
  if (r.t == Raw::T::String) return r.str;
  store = text_of(r);
  return store;
}

// Texts that repeat across a catalogue (category ids, extensions, years, dates, genres) are
// interned; the rest are mostly distinct and only kept inline when short.
Item build_item(const ItemFields& f, Kind kind, TextInterner& texts) {
  Item it;
  bool series = kind == Kind::Series;
  it.id = int_of(series ? f.series_id : f.stream_id);
  std::string store;
  it.name = SharedText::compact(clean_name(text_view(f.name, store)));
  if (it.name.empty()) it.name = SharedText::compact(std::string(kind_label(kind)) + " " + std::to_string(it.id));
  it.icon = SharedText::compact(text_view(series ? f.cover : f.stream_icon, store));
  it.category_id = texts.compact(text_view(f.category_id, store));
  it.ext = texts.compact(text_view(f.container_extension, store));
  it.epg_id = SharedText::compact(text_view(f.epg_channel_id, store));
  std::string s_y, s_rd, s_rd2;
  std::string_view y = text_view(f.year, s_y), rd = text_view(f.release_date, s_rd),
                   rd2 = text_view(f.releaseDate, s_rd2);
  for (std::string_view c : {y, rd, rd2})
    if (!c.empty()) {
      it.year = texts.compact(first_chars(c, 4));
      break;
    }
  for (std::string_view c : {rd, rd2, y}) {
    std::string trimmed;
    std::string_view t = trim_view(c, trimmed);
    if (four_digits(t)) {
      it.released = texts.compact(t);
      break;
    }
  }
  it.genre = texts.compact(text_view(f.genre, store));
  it.num = int_of(f.num);
  it.rating = float_of(f.rating);
  it.added = int_of(series ? f.last_modified : f.added);
  if (int_of(f.tv_archive) == 1) {
    int64_t d = int_of(f.tv_archive_duration);
    it.archive_days = d >= 2 ? d : 1;
  }
  it.adult = int_of(f.is_adult) == 1;
  return it;
}

constexpr std::string_view kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Raw raw(simdjson::dom::element e) {
  Raw r;
  switch (e.type()) {
    case simdjson::dom::element_type::NULL_VALUE: r.t = Raw::T::Null; break;
    case simdjson::dom::element_type::BOOL: r.t = Raw::T::Bool; r.b = e.get_bool().value_unsafe(); break;
    case simdjson::dom::element_type::INT64: r.t = Raw::T::Int; r.i = e.get_int64().value_unsafe(); break;
    case simdjson::dom::element_type::UINT64: r.t = Raw::T::UInt; r.u = e.get_uint64().value_unsafe(); break;
    case simdjson::dom::element_type::DOUBLE: r.t = Raw::T::Double; r.d = e.get_double().value_unsafe(); break;
    case simdjson::dom::element_type::STRING: r.t = Raw::T::String; r.str = e.get_string().value_unsafe(); break;
    default: r.t = Raw::T::Other; break;
  }
  return r;
}

}  // namespace

int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
  return r;
}

int64_t int_from_double(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return kMax;
  if (v <= -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(v);  // truncates toward zero
}

double float_from_text(std::string_view text) {
  std::string store;
  return number_from_text(trim_view(text, store)).value_or(0.0);
}

int64_t int_from_text(std::string_view text) {
  std::string store;
  std::string_view t = trim_view(text, store);
  // Whole numbers are read exactly: a float reading would corrupt ids beyond 2^53.
  std::string_view digits = t;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int64_t v = 0;
    for (char c : digits) {
      v = sat_mul(v, 10);
      v = neg ? sat_sub(v, c - '0') : sat_add(v, c - '0');
    }
    return v;
  }
  return int_from_double(float_from_text(t));
}

std::string text_from_double(double v) {
  std::string out = fmt::format("{}", v);
  if (std::isfinite(v) && out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

std::string s(const nlohmann::json& obj, std::string_view key) { return text_of(member(obj, key)); }
int64_t i(const nlohmann::json& obj, std::string_view key) { return int_of(member(obj, key)); }
double f(const nlohmann::json& obj, std::string_view key) { return float_of(member(obj, key)); }

std::string b(std::string_view text) {
  std::string_view cut = text.substr(0, std::min(text.find('='), text.size()));
  std::string kept;
  kept.reserve(cut.size());
  for (char c : cut)
    if (b64_value(c) >= 0) kept += c;
  if (kept.size() % 4 == 1) return std::string(text);
  std::string bytes;
  bytes.reserve(kept.size() * 3 / 4 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : kept) {
    acc = (acc << 6) | static_cast<uint32_t>(b64_value(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return trim(text::valid_or_replaced(bytes));
}

namespace {
std::optional<int64_t> parse_time_opt(std::string_view t);
const nlohmann::json& member_or_null(const nlohmann::json& obj, const char* key);
}

int64_t parse_time(std::string_view t) { return parse_time_opt(t).value_or(0); }

namespace {
std::optional<int64_t> parse_time_opt(std::string_view t) {
  size_t pos = 0;
  auto number = [&](size_t max_digits, int64_t& out) {
    size_t start = pos;
    out = 0;
    while (pos < t.size() && pos - start < max_digits && t[pos] >= '0' && t[pos] <= '9')
      out = out * 10 + (t[pos++] - '0');
    return pos > start;
  };
  auto lit = [&](char c) {
    if (pos < t.size() && t[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  bool neg = false;
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) neg = t[pos++] == '-';
  int64_t y, mo, d, h, mi, se;
  if (!number(6, y) || !lit('-') || !number(2, mo) || !lit('-') || !number(2, d) || !lit(' ') ||
      !number(2, h) || !lit(':') || !number(2, mi) || !lit(':') || !number(2, se) || pos != t.size())
    return std::nullopt;
  if (neg) y = -y;
  if (!civil::valid(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<unsigned>(h),
                    static_cast<unsigned>(mi), static_cast<unsigned>(se)))
    return std::nullopt;
  return civil::seconds(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<unsigned>(h),
                        static_cast<unsigned>(mi), static_cast<unsigned>(se));
}
}  // namespace

int64_t clock_offset(int64_t time_now_utc, int64_t timestamp_now) {
  int64_t diff = sat_sub(time_now_utc, timestamp_now);
  int64_t q = diff / 900, r = diff % 900;
  if (r >= 450) ++q;
  else if (r <= -450) --q;
  return sat_mul(q, 900);
}

UserInfo read_user_info(const nlohmann::json& answer) {
  UserInfo u;
  const nlohmann::json& info = member_or_null(answer, "user_info");
  u.status = s(info, "status");
  u.exp_date = i(info, "exp_date");
  u.max_connections = i(info, "max_connections");
  u.active_cons = i(info, "active_cons");
  u.is_trial = i(info, "is_trial") == 1;
  const nlohmann::json& server = member_or_null(answer, "server_info");
  Raw now_text = member(server, "time_now");
  int64_t stamp = i(server, "timestamp_now");
  if (now_text.t == Raw::T::String && stamp >= 1)
    if (auto at = parse_time_opt(now_text.str)) u.offset = clock_offset(*at, stamp);
  return u;
}

namespace {

ItemFields fields_of(const nlohmann::json& obj) {
  ItemFields f;
  if (obj.is_object())
    for (auto it = obj.begin(); it != obj.end(); ++it)
      if (Raw* slot = f.slot(it.key())) *slot = raw(it.value());
  return f;
}

// Appends the list element's item unless it is no object (a number, text, null or list among the
// items is junk, not a nameless channel) or its id is out of range.
void add_item_from(const nlohmann::json& obj, Kind kind, std::vector<Item>& out, TextInterner& texts) {
  if (!obj.is_object()) return;
  ItemFields f = fields_of(obj);
  if (id_fits(f, kind)) out.push_back(build_item(f, kind, texts));
}

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position of the quote that closes the string opening at `t[open]`, or npos when the text
// ends first. A backslash escapes the byte after it, so a quote closes the string when an even
// number of backslashes stands right before it; found with memchr rather than byte by byte,
// since strings hold most of a catalogue's bytes.
size_t string_end(std::string_view t, size_t open) {
  const char* p = t.data();
  const size_t n = t.size();
  for (size_t from = open + 1; from < n;) {
    const void* hit = std::memchr(p + from, '"', n - from);
    if (!hit) return std::string_view::npos;
    size_t q = static_cast<size_t>(static_cast<const char*>(hit) - p);
    size_t b = q;
    while (b > open + 1 && p[b - 1] == '\\') --b;
    if ((q - b) % 2 == 0) return q;
    from = q + 1;
  }
  return std::string_view::npos;
}

bool blank(std::string_view t) {
  for (char c : t)
    if (!json_space(c)) return false;
  return true;
}

// Byte ranges of a list's elements.
struct Span {
  size_t begin, end;
};

// The elements of the array that opens at `t[open]`, found in one pass without recursion: only
// strings, brackets and the list's own commas are looked at; the elements themselves are checked
// by the parser later. Nothing when the list's frame is broken (missing or extra commas, text
// after the end) or when any value is nested deeper than `kMaxDepth`.
std::optional<std::vector<Span>> list_elements(std::string_view t, size_t open) {
  std::vector<Span> out;
  const size_t n = t.size();
  const char* p = t.data();
  int depth = 1;
  size_t start = open + 1;
  size_t i = start;
  {
    size_t j = i;
    while (j < n && json_space(p[j])) ++j;
    if (j < n && p[j] == ']') return blank(t.substr(j + 1)) ? std::optional(out) : std::nullopt;
  }
  for (; i < n; ++i) {
    char c = p[i];
    if (c == '"') {
      i = string_end(t, i);
      if (i == std::string_view::npos) return std::nullopt;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) {
        if (c != ']' || blank(t.substr(start, i - start))) return std::nullopt;
        out.push_back({start, i});
        return blank(t.substr(i + 1)) ? std::optional(std::move(out)) : std::nullopt;
      }
    } else if (c == ',' && depth == 1) {
      if (blank(t.substr(start, i - start))) return std::nullopt;
      out.push_back({start, i});
      start = i + 1;
    }
  }
  return std::nullopt;  // the list never ends
}

// The end of the value that starts at `t[i]`, or npos when it is cut off or nested deeper than
// `kMaxDepth`. Only its extent is found: strings and brackets, not what lies between.
size_t skip_value(std::string_view t, size_t i) {
  const size_t n = t.size();
  if (i >= n) return std::string_view::npos;
  int depth = 0;
  for (; i < n; ++i) {
    char c = t[i];
    if (c == '"') {
      i = string_end(t, i);
      if (i == std::string_view::npos) return std::string_view::npos;
      if (depth == 0) return i + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return std::string_view::npos;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return i;  // the end of the enclosing value
      if (depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || json_space(c))) {
      return i;
    }
  }
  return depth == 0 ? n : std::string_view::npos;
}

// True when no value of the text is nested deeper than `kMaxDepth`.
bool shallow(std::string_view t) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"') {
      i = string_end(t, i);
      if (i == std::string_view::npos) return true;  // cut off inside a string: no deeper value
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Reads the items of a list into `out` (one per element, in order); `keep` says which elements
// are objects with ids in range.
void read_dom_list(simdjson::dom::array arr, Kind kind, Item* out, char* keep, TextInterner& texts) {
  for (simdjson::dom::element e : arr) {
    ItemFields f;
    simdjson::dom::object obj;
    *keep = e.get_object().get(obj) == simdjson::SUCCESS;
    if (*keep)
      for (auto field : obj)
        if (Raw* slot = f.slot(field.key)) *slot = raw(field.value);  // the last of a repeated key wins
    *keep = *keep && id_fits(f, kind);
    if (*keep) *out = build_item(f, kind, texts);
    ++out;
    ++keep;
  }
}

void read_dom_list(simdjson::dom::array arr, Kind kind, std::vector<Item>& out) {
  std::vector<Item> items(arr.size());
  std::vector<char> keep(arr.size());
  TextInterner texts;
  read_dom_list(arr, kind, items.data(), keep.data(), texts);
  for (size_t k = 0; k < items.size(); ++k)
    if (keep[k]) out.push_back(std::move(items[k]));
}

// A float in a form that reads back as the same float of the same type (whole values keep ".0").
// JSON has no infinities: a number too large for a double was read as one, and reads so again.
void append_double(std::string& out, double d) {
  if (std::isinf(d)) out += d < 0 ? "-1e999" : "1e999";
  else if (std::isnan(d)) out += "null";  // no JSON number reads as NaN
  else out += text_from_double(d);
}

template <class T>
void append_integer(std::string& out, T v) {
  char num[24];
  auto r = std::to_chars(num, num + sizeof num, v);
  out.append(num, r.ptr);
}

// A parsed value written back compact, every object's keys in byte order with the last of a
// repeated key kept (the one every reader here takes). Depth is bounded by `kMaxDepth`, checked
// before parsing.
void append_compact(std::string& out, simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::ARRAY: {
      out += '[';
      bool first = true;
      simdjson::dom::array arr = e.get_array().value_unsafe();  // a copy: the result is a temporary
      for (simdjson::dom::element x : arr) {
        if (!first) out += ',';
        first = false;
        append_compact(out, x);
      }
      out += ']';
      break;
    }
    case T::OBJECT: {
      simdjson::dom::object obj = e.get_object().value_unsafe();
      // Providers mostly send one fixed key order; only an object whose keys are not already
      // strictly ascending is sorted.
      bool sorted = true;
      std::string_view prev;
      bool any = false;
      for (auto field : obj) {
        if (any && !(prev < field.key)) {
          sorted = false;
          break;
        }
        prev = field.key;
        any = true;
      }
      out += '{';
      bool first = true;
      auto member = [&](std::string_view key, simdjson::dom::element value) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_compact(out, value);
      };
      if (sorted) {
        for (auto field : obj) member(field.key, field.value);
      } else {
        std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
        for (auto field : obj) members.emplace_back(field.key, field.value);
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < members.size(); ++k)
          if (k + 1 == members.size() || members[k + 1].first != members[k].first)
            member(members[k].first, members[k].second);
      }
      out += '}';
      break;
    }
    case T::INT64: append_integer(out, e.get_int64().value_unsafe()); break;
    case T::UINT64: append_integer(out, e.get_uint64().value_unsafe()); break;
    case T::DOUBLE: append_double(out, e.get_double().value_unsafe()); break;
    case T::STRING: append_json_string(out, e.get_string().value_unsafe()); break;
    case T::BOOL: out += e.get_bool().value_unsafe() ? "true" : "false"; break;
    case T::NULL_VALUE: out += "null"; break;
  }
}

// The same for a tree, whose objects hold their keys in byte order and a repeated key once.
void append_compact(std::string& out, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& x : v) {
        if (!first) out += ',';
        first = false;
        append_compact(out, x);
      }
      out += ']';
      break;
    }
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, it.key());
        out += ':';
        append_compact(out, it.value());
      }
      out += '}';
      break;
    }
    // A parsed tree holds valid UTF-8; one built in code may not.
    case T::string: append_json_string(out, text::valid_or_replaced(v.get_ref<const std::string&>())); break;
    case T::number_integer: append_integer(out, v.get<int64_t>()); break;
    case T::number_unsigned: append_integer(out, v.get<uint64_t>()); break;
    case T::number_float: append_double(out, v.get<double>()); break;
    case T::boolean: out += v.get<bool>() ? "true" : "false"; break;
    default: out += "null"; break;
  }
}

// One whole document that is not a list, or a slice of one that simdjson refuses: simdjson
// first, then the tree parser, which reads a few things simdjson refuses (integers beyond 64 bits,
// for one). Depth has been checked before either runs.
std::optional<ItemsAnswer> read_whole(std::string_view text, Kind kind) {
  ItemsAnswer out;
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc) == simdjson::SUCCESS) {
    simdjson::dom::array arr;
    if (doc.get_array().get(arr) != simdjson::SUCCESS) return out;
    out.array = true;
    out.items.reserve(arr.size());
    read_dom_list(arr, kind, out.items);
    return out;
  }
  auto tree = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (tree.is_discarded()) return std::nullopt;
  if (!tree.is_array()) return out;
  out.array = true;
  out.items.reserve(tree.size());
  TextInterner texts;
  for (const auto& e : tree) add_item_from(e, kind, out.items, texts);
  return out;
}

}  // namespace

Item read_item(const nlohmann::json& obj, Kind kind) {
  TextInterner texts;
  return build_item(fields_of(obj), kind, texts);
}

std::vector<Item> parse_items(const nlohmann::json& v, Kind kind) {
  std::vector<Item> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  TextInterner texts;
  for (const auto& e : v) add_item_from(e, kind, out, texts);
  if (kind == Kind::Live) names::tidy(out);
  return out;
}

std::optional<ItemsAnswer> read_items(std::string_view text, Kind kind, const SnapshotPieces* pieces,
                                      size_t slice_bytes) {
  size_t open = 0;
  while (open < text.size() && json_space(text[open])) ++open;
  if (open >= text.size() || text[open] != '[') {
    if (!shallow(text)) return std::nullopt;
    return read_whole(text, kind);
  }
  // A list is parsed a slice of items at a time, so the parser's buffers follow the slice and
  // not the answer (a 60 MB answer would otherwise need several times its size). Slices are
  // read on all cores, each into its own positions of the list.
  auto spans = list_elements(text, open);
  if (!spans) return std::nullopt;
  const size_t n = spans->size();
  std::vector<size_t> starts;  // first element of each slice, then n
  for (size_t first = 0; first < n;) {
    starts.push_back(first);
    size_t last = first;
    while (last + 1 < n && (*spans)[last + 1].end - (*spans)[first].begin <= slice_bytes) ++last;
    first = last + 1;
  }
  starts.push_back(n);
  std::vector<Item> items;
  reserve_big(items, n);
  items.resize(n);
  std::vector<char> keep(n);
  std::atomic<bool> failed{false};
  // A thread's parser, slice buffer and interner serve all the slices it reads.
  struct Scratch {
    simdjson::dom::parser parser;
    TextInterner texts;
    std::unique_ptr<char[]> buf;
    size_t room = 0;
  };
  // Reads slice `s` into its positions, and with `piece` writes its elements back there; false
  // when it cannot be read.
  auto read_slice = [&](Scratch& scratch, size_t s, std::string* piece) {
    size_t first = starts[s], last = starts[s + 1] - 1;
    std::string_view body = text.substr((*spans)[first].begin, (*spans)[last].end - (*spans)[first].begin);
    // "[" + the items with their commas + "]", padded as simdjson wants.
    size_t need = body.size() + 2 + simdjson::SIMDJSON_PADDING;
    if (scratch.room < need) {
      scratch.buf = std::make_unique_for_overwrite<char[]>(need);
      scratch.room = need;
    }
    char* buf = scratch.buf.get();
    buf[0] = '[';
    std::memcpy(buf + 1, body.data(), body.size());
    buf[body.size() + 1] = ']';
    std::memset(buf + body.size() + 2, 0, simdjson::SIMDJSON_PADDING);
    simdjson::dom::parser& parser = scratch.parser;
    simdjson::dom::element doc;
    simdjson::dom::array arr;
    if (parser.parse(buf, body.size() + 2, false).get(doc) == simdjson::SUCCESS &&
        doc.get_array().get(arr) == simdjson::SUCCESS && arr.size() == last - first + 1) {
      read_dom_list(arr, kind, items.data() + first, keep.data() + first, scratch.texts);
      if (piece) {
        piece->reserve(body.size());
        for (simdjson::dom::element e : arr) {
          if (!piece->empty()) *piece += ',';
          append_compact(*piece, e);
        }
      }
      return true;
    }
    auto tree = nlohmann::json::parse(std::string_view(buf, body.size() + 2), nullptr, false);
    if (tree.is_discarded() || !tree.is_array() || tree.size() != last - first + 1) return false;
    for (size_t k = 0; k < tree.size(); ++k) {
      keep[first + k] = tree[k].is_object();
      if (!keep[first + k]) continue;
      ItemFields f = fields_of(tree[k]);
      keep[first + k] = id_fits(f, kind);
      if (keep[first + k]) items[first + k] = build_item(f, kind, scratch.texts);
    }
    if (piece)
      for (const auto& e : tree) {
        if (!piece->empty()) *piece += ',';
        append_compact(*piece, e);
      }
    return true;
  };
  names::spread_tasks_with<Scratch>(starts.size() - 1, [&](Scratch& scratch, size_t s) {
    std::string piece;
    bool read = !failed.load(std::memory_order_relaxed) && read_slice(scratch, s, pieces ? &piece : nullptr);
    if (!read) failed = true;
    if (!pieces) return;
    // Every slice gives its piece, even an empty one after a failure: the receiver may hold
    // callers until earlier pieces come.
    if (!read) piece.clear();
    (*pieces)(s, std::move(piece));
  });
  if (failed) return std::nullopt;
  std::optional<ItemsAnswer> out(std::in_place);
  out->array = true;
  out->pieced = pieces != nullptr;
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k)
    if (keep[k]) {
      if (kept != k) items[kept] = std::move(items[k]);
      ++kept;
    }
  items.resize(kept);
  out->items = std::move(items);
  return out;
}

void tidy_names(std::vector<Item>& items, Kind kind) {
  if (kind == Kind::Live) names::tidy(items);
}

std::optional<ItemsAnswer> read_items_answer(std::string_view text, Kind kind, size_t slice_bytes) {
  auto out = read_items(text, kind, nullptr, slice_bytes);
  if (out) tidy_names(out->items, kind);
  return out;
}

std::optional<std::vector<Item>> parse_items_text(std::string_view json_text, Kind kind) {
  auto a = read_items_answer(json_text, kind);
  if (!a) return std::nullopt;
  return std::move(a->items);
}

std::optional<std::vector<Category>> parse_categories_text(std::string_view text) {
  if (!shallow(text)) return std::nullopt;
  std::vector<Category> out;
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
    auto tree = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (tree.is_discarded()) return std::nullopt;
    return parse_categories(tree);
  }
  simdjson::dom::array arr;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return out;
  out.reserve(arr.size());
  for (simdjson::dom::element e : arr) {
    Raw id, name;
    simdjson::dom::object obj;
    if (e.get_object().get(obj) == simdjson::SUCCESS)
      for (auto field : obj) {
        if (field.key == "category_id") id = raw(field.value);
        else if (field.key == "category_name") name = raw(field.value);
      }
    out.push_back({text_of(id), text_of(name)});
  }
  return out;
}

std::optional<std::vector<std::pair<std::string_view, std::string_view>>> object_members(std::string_view t) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  const size_t n = t.size();
  size_t i = 0;
  auto ws = [&] {
    while (i < n && json_space(t[i])) ++i;
  };
  ws();
  if (i >= n || t[i] != '{') return std::nullopt;
  ++i;
  ws();
  if (i < n && t[i] == '}') {
    ++i;
  } else {
    for (;;) {
      if (i >= n || t[i] != '"') return std::nullopt;
      size_t key_end = skip_value(t, i);
      if (key_end == std::string_view::npos) return std::nullopt;
      std::string_view key = t.substr(i + 1, key_end - i - 2);
      i = key_end;
      ws();
      if (i >= n || t[i] != ':') return std::nullopt;
      ++i;
      ws();
      size_t end = skip_value(t, i);
      if (end == std::string_view::npos || end == i) return std::nullopt;
      out.emplace_back(key, t.substr(i, end - i));
      i = end;
      ws();
      if (i < n && t[i] == ',') {
        ++i;
        ws();
        continue;
      }
      if (i < n && t[i] == '}') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  ws();
  if (i != n) return std::nullopt;
  return out;
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string compact_value(const nlohmann::json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::optional<std::string> compact_text(std::string_view text) {
  if (!shallow(text)) return std::nullopt;
  std::string out;
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc) == simdjson::SUCCESS) {
    out.reserve(text.size());
    append_compact(out, doc);
    return out;
  }
  auto tree = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (tree.is_discarded()) return std::nullopt;
  append_compact(out, tree);
  return out;
}

std::vector<Category> parse_categories(const nlohmann::json& v) {
  std::vector<Category> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const auto& e : v) out.push_back({s(e, "category_id"), s(e, "category_name")});
  return out;
}

Episode read_episode(const nlohmann::json& obj) {
  Episode e;
  e.id = i(obj, "id");
  e.episode_num = i(obj, "episode_num");
  e.title = kept(s(obj, "title"), kMaxTitleBytes);
  e.ext = s(obj, "container_extension");
  if (obj.is_object())
    if (auto it = obj.find("info"); it != obj.end()) e.duration = s(*it, "duration");
  return e;
}

namespace {

std::vector<Episode> episodes_of(const nlohmann::json& list) {
  std::vector<Episode> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(read_episode(e));
  return out;
}

// A season key: decimal with an optional sign; anything else (or an overflow) is season 0.
int64_t season_key(std::string_view k) {
  int64_t v = 0;
  std::string_view d = k;
  if (!d.empty() && d[0] == '+') d.remove_prefix(1);
  if (d.empty() || d[0] == '+') return 0;
  auto [p, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
  if (ec != std::errc() || p != d.data() + d.size()) return 0;
  return v;
}

const nlohmann::json& member_or_null(const nlohmann::json& obj, const char* key) {
  static const nlohmann::json null;
  if (!obj.is_object()) return null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

}  // namespace

Details parse_details(const nlohmann::json& answer, Kind kind) {
  Details d;
  const nlohmann::json& info = member_or_null(answer, "info");
  auto either = [&](const char* a, const char* b2) {
    std::string v = s(info, a);
    return v.empty() ? s(info, b2) : v;
  };
  // The details window wraps these without a line limit: bounded as a guide description is.
  d.plot = kept(either("plot", "description"), kMaxDescriptionBytes);
  d.cast = kept(either("cast", "actors"), kMaxDescriptionBytes);
  d.director = kept(s(info, "director"), kMaxDescriptionBytes);
  d.genre = kept(s(info, "genre"), kMaxDescriptionBytes);
  d.released = either("releasedate", "releaseDate");
  d.duration = s(info, "duration");
  d.rating = s(info, "rating");
  d.cover = either("movie_image", "cover");
  const nlohmann::json& bd = member_or_null(info, "backdrop_path");
  if (bd.is_array()) {
    for (const auto& e : bd)
      if (e.is_string())
        if (std::string t = trim(e.get_ref<const std::string&>()); !t.empty()) {
          d.backdrop = std::move(t);
          break;
        }
  } else if (bd.is_string()) {
    d.backdrop = trim(bd.get_ref<const std::string&>());
  }
  d.trailer = s(info, "youtube_trailer");
  d.ext = s(member_or_null(answer, "movie_data"), "container_extension");

  if (kind == Kind::Series) {
    const nlohmann::json& eps = member_or_null(answer, "episodes");
    if (eps.is_array()) {
      int64_t position = 0;
      for (const auto& season : eps) {
        ++position;
        int64_t number = position;
        if (season.is_array() && !season.empty())
          if (int64_t n = i(season.front(), "season"); n >= 1) number = n;
        d.seasons.emplace_back(number, episodes_of(season));
      }
    } else if (eps.is_object()) {
      std::vector<std::pair<std::string_view, const nlohmann::json*>> keys;
      for (auto it = eps.begin(); it != eps.end(); ++it) keys.emplace_back(it.key(), &it.value());
      std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
      for (const auto& [k, v] : keys) d.seasons.emplace_back(season_key(k), episodes_of(*v));
    }
    std::stable_sort(d.seasons.begin(), d.seasons.end(),
                     [](const auto& a, const auto& c) { return a.first < c.first; });
  }
  return d;
}

std::vector<Programme> drop_overlaps(std::vector<Programme> sorted) {
  std::vector<Programme> out;
  out.reserve(sorted.size());
  for (auto& p : sorted) {
    if (!out.empty() && p.start < out.back().stop) {
      int64_t last_stop = out.back().stop;
      if (p.stop <= last_stop || sat_sub(p.stop, last_stop) < 300) continue;
      p.start = last_stop;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<Programme> parse_epg(const nlohmann::json& answer) {
  std::vector<Programme> all;
  const nlohmann::json& list = member_or_null(answer, "epg_listings");
  if (!list.is_array()) return all;
  for (const auto& e : list) {
    Programme p;
    int64_t start = i(e, "start_timestamp");
    if (start == 0) start = parse_time(s(e, "start"));
    int64_t stop = i(e, "stop_timestamp");
    if (stop == 0) stop = parse_time(s(e, "end"));
    // Held in 32 bits: a time before 1970 or past early 2106 is held as that end of the range, so
    // what lies inside stays; a programme wholly outside is left empty and goes below.
    p.start = start;
    p.stop = stop;
    std::string cut;
    p.title = kept_text(trim(b(s(e, "title"))), kMaxTitleBytes, cut);
    if (p.title.empty()) p.title = "No title";
    p.description = kept_text(trim(b(s(e, "description"))), kMaxDescriptionBytes, cut);
    if (p.start < p.stop) all.push_back(std::move(p));
  }
  std::stable_sort(all.begin(), all.end(), [](const Programme& a, const Programme& c) { return a.start < c.start; });
  return drop_overlaps(std::move(all));
}

}  // namespace tulvitv::api
