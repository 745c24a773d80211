/*
 * Reads JSON text strictly into a tree and writes JSON text token by token. parse_strict drives a
 * SAX handler that keeps a stack of open containers and stops at the first refusal. Writer's calls
 * pass through before_value, which places commas, line breaks and indents from a stack of levels.
 * append_quoted serves both keys and string values. mend_lone_surrogates works on raw text and
 * parse_strict does not call it, so a caller that wants the repair runs it first.
 */
#include "json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "text.hpp"

namespace tulvitv::json {
namespace {

using J = nlohmann::json;

// Builds a value while refusing duplicate keys and deep nesting.
class StrictSax final : public nlohmann::json_sax<J> {
 public:
  explicit StrictSax(int max_depth) : max_depth_(max_depth) {}

  J root;
  std::string error;

  bool null() override { return put(J(nullptr)); }
  bool boolean(bool v) override { return put(J(v)); }
  bool number_integer(number_integer_t v) override { return put(J(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(J(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(J(v)); }
  bool string(string_t& v) override { return put(J(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(J::object()); }
  bool start_array(std::size_t) override { return open(J::array()); }
  bool end_object() override { stack_.pop_back(); return true; }
  bool end_array() override { stack_.pop_back(); return true; }

  // Creates the member as null and points pending_ at it, so the next value has a place to land.
  // contains must run first, because obj[k] would create the key itself.
  bool key(string_t& k) override {
    J& obj = *stack_.back();
    if (obj.contains(k)) return fail("the key \"" + k + "\" is given twice");
    pending_ = &obj[k];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  // Keeps the first reason and returns false, which tells the parser to stop.
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }

  // Gives the place for the next value: root when nothing is open, a fresh null at the end of an
  // open array, or the member key() just made. Reading [1,2] uses root once and then two appended
  // places.
  J* slot() {
    if (stack_.empty()) return &root;
    J& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(nullptr);
      return &top.back();
    }
    return pending_;
  }

  bool put(J v) {
    *slot() = std::move(v);
    return true;
  }

  bool open(J v) {
    // With max_depth 2, two nested brackets pass at sizes 0 and 1, and a third fails at size 2.
    if (static_cast<int>(stack_.size()) >= max_depth_) return fail("nested too deeply");
    J* s = slot();
    *s = std::move(v);
    stack_.push_back(s);
    return true;
  }

  int max_depth_;
  // Points into the tree under root. The pointers hold because an outer array gets no push_back
  // until the inner container has been closed and popped.
  std::vector<J*> stack_;
  J* pending_ = nullptr;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_strict(std::string_view bytes, int max_depth) {
  // nlohmann's parser skips a byte-order mark silently, so the test comes before it. Without the
  // casts, a signed char would never equal 0xEF.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    return std::unexpected("the text starts with a byte-order mark");
  StrictSax sax(max_depth);
  bool ok = false;
  try {
    ok = J::sax_parse(bytes.begin(), bytes.end(), &sax, J::input_format_t::json, true);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!ok) return std::unexpected(sax.error.empty() ? std::string("not a JSON document") : sax.error);
  // The root is a member, so without the move the whole tree would be copied.
  return std::move(sax.root);
}

void append_quoted(std::string& out, std::string_view raw) {
  // Declared outside the branch because s may view it until the loop ends.
  std::string fixed;
  std::string_view s = raw;
  if (!platform::valid_utf8(raw)) {
    fixed = text::valid_or_replaced(raw);
    s = fixed;
  }
  out += '"';
  static const char* hex = "0123456789abcdef";
  for (char ch : s) {
    // With a signed char, UTF-8 bytes from 0x80 up would be negative and would land in the control
    // character branch.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Runs before each key and value. A value right after its key gets no separator, since key() has
// already counted the member; otherwise the second and later entries of a level get a comma. A
// value outside any container gets nothing.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (l.count++ > 0) out_ += ',';
  if (pretty_) {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
  }
}

void Writer::open(char c) {
  // Must precede the push, so that the comma and indent are those of the parent level.
  before_value();
  out_ += c;
  stack_.push_back({c == '{', 0});
}

// Needs an open container, as stack_.back() is read unchecked. The pop comes before the indent,
// which lines the bracket up with its parent's entries.
void Writer::close(char c) {
  Level l = stack_.back();
  stack_.pop_back();
  if (pretty_ && l.count > 0) {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
  }
  out_ += c;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

namespace {
template <class F>
void put_float(std::string& out, F v) {
  if (!std::isfinite(v)) {
    // JSON has no spelling for these; callers replace them before writing.
    out += "null";
    return;
  }
  char buf[64];
  // The shortest form of a double takes far fewer than 64 characters, so the result's error code
  // is not consulted.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  out += s;
  // 3 prints as "3" and becomes "3.0"; "1e+30" already has an exponent and stays.
  if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
}
}  // namespace

void Writer::number(float v) {
  before_value();
  put_float(out_, v);
}

void Writer::number(double v) {
  before_value();
  put_float(out_, v);
}

void Writer::null() {
  before_value();
  out_ += "null";
}

namespace {

// The value of the four hex digits at `at`, or -1 when there are not four there.
int hex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    // "00e9" goes 0, 0, 14, then 14 * 16 + 9 = 233.
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

size_t mend_lone_surrogates(std::string& text) {
  size_t mended = 0;
  const std::string_view s(text);
  const size_t n = s.size();
  // `i` always stands at the start of an escape or of plain text, never inside an escape, so an
  // escaped backslash is stepped over whole.
  for (size_t i = 0;;) {
    const void* hit = i < n ? std::memchr(s.data() + i, '\\', n - i) : nullptr;
    if (!hit) break;
    i = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    if (i + 1 >= n) break;
    // Steps over the backslash and the character after it together, so the second half of an
    // escaped backslash cannot start an escape.
    if (s[i + 1] != 'u') {
      i += 2;
      continue;
    }
    const int v = hex4(s, i + 2);
    if (v < 0) {
      i += 2;
      continue;
    }
    // A low surrogate reached here has no partner, because the low half of a good pair is skipped
    // with its high half below.
    bool lone = v >= 0xDC00 && v <= 0xDFFF;
    if (v >= 0xD800 && v <= 0xDBFF) {
      const bool paired = i + 7 < n && s[i + 6] == '\\' && s[i + 7] == 'u' && hex4(s, i + 8) >= 0xDC00 &&
                          hex4(s, i + 8) <= 0xDFFF;
      if (paired) {
        i += 12;
        continue;
      }
      lone = true;
    }
    if (lone) {
      std::memcpy(text.data() + i + 2, "fffd", 4);  // same length: `s` stays valid
      ++mended;
    }
    // Moves one escape on, not two: after a lone high surrogate the next escape may itself start a
    // valid pair.
    i += 6;
  }
  return mended;
}

}  // namespace tulvitv::json
