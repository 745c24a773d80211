#pragma once
// Strict JSON reading and exact JSON writing for documents the program stores.
//
// `parse_strict` refuses what a lenient parser lets through: a key given twice in any object, a
// byte-order mark, bytes after the document other than space, tab, CR and LF, and nesting deeper
// than `max_depth` containers. The parse is iterative, so hostile nesting cannot exhaust the stack.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::json {

std::expected<nlohmann::json, std::string> parse_strict(std::string_view bytes, int max_depth = 128);

// Writes JSON token by token, compact or pretty (two spaces per level, one member or element a
// line, empty containers as [] and {}, no final line feed). Strings are written as UTF-8 with only
// the quote, the backslash and control characters escaped; malformed UTF-8 becomes U+FFFD so the
// output always reads back. Floats are written in their shortest round-trip form for their own
// width, always with a fraction for whole values ("1.0").
class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void string(std::string_view s);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void boolean(bool v);
  void number(float v);
  void number(double v);
  void null();

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char c);
  void close(char c);

  struct Level {
    bool object;
    size_t count;
  };
  std::string out_;
  std::vector<Level> stack_;
  bool pretty_;
  bool after_key_ = false;
};

void append_quoted(std::string& out, std::string_view s);

// Rewrites every lone surrogate escape in a JSON text as "\ufffd", in place and of the same
// length: a high one ("\ud800"…"\udbff") not followed at once by a low one, and a low one
// ("\udc00"…"\udfff") that follows no high one. JSON readers refuse a whole document over one
// such escape; read this way, the name that holds it shows U+FFFD, as invalid UTF-8 bytes do.
// Escaped backslashes ("\\ud800" is text, not an escape) are respected. Gives how many escapes
// were rewritten.
size_t mend_lone_surrogates(std::string& text);

}  // namespace tulvitv::json
