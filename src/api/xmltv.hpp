#pragma once
// The XMLTV reader and the provider name cleaner.
//
// Guides run to hundreds of megabytes, so the reader is a scanner that takes the bytes as they
// arrive (inflating gzip, multi-member streams included) and keeps only the element it is looking
// at: it pulls four things out of every `programme` element (channel, start, stop, first title)
// and ignores everything else. It scans rather than parses XML on purpose: real guides carry
// stray "&" and other faults that stop a conforming parser at the first one, while the scanner
// reads every element that can be read.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/shared_text.hpp"
#include "api/types.hpp"

namespace tulvitv::api {

// Removes U+25C9 marks, shortens the first "dddd-dd-dd dd:dd:dd" stamp to minutes, trims.
std::string clean_name(std::string_view text);

// The five predefined XML entities replaced, "&amp;" last, so "&amp;lt;" gives "&lt;".
std::string unescape(std::string_view text);
// The value of `name="…"` in an opening tag, unescaped; empty when not found.
std::string xml_attr(std::string_view tag, std::string_view name);
// "YYYYMMDDhhmmss" with an optional " +hhmm" offset, in seconds since 1970 UTC; 0 when unusable.
int64_t xmltv_time(std::string_view text);

using ChannelProgramme = std::pair<std::string, Programme>;

// The whole document at once: (channel id, programme) pairs in document order. Equal titles
// share one text through `texts` (a fresh interner for this document when none is given).
// An element is skipped when its start or stop does not read, its stop is not after its start,
// or it starts at or past the last second `Secs32` holds; a stop past that second is held as it.
std::vector<ChannelProgramme> parse_xmltv(std::string_view doc, TextInterner* texts = nullptr);

// The same reading fed in pieces. Each programme goes to `sink` as soon as its element is
// complete, so the caller keeps only what it wants. Plain and gzip input are told apart by the
// first two bytes. Equal titles read by one reader share one text block.
class XmltvReader {
 public:
  using Sink = std::function<void(std::string&& channel, Programme&& programme)>;

  // Inflated bytes beyond this are ignored (512 MiB).
  static constexpr size_t kMaxInflated = size_t{1} << 29;

  // Titles are interned in `texts` when given (to share them over several documents), else in
  // the reader's own interner.
  explicit XmltvReader(Sink sink, TextInterner* texts = nullptr);
  ~XmltvReader();
  XmltvReader(const XmltvReader&) = delete;
  XmltvReader& operator=(const XmltvReader&) = delete;

  // Takes the next bytes of the file. False once the gzip data is broken or the cap is reached;
  // what was read until then stays delivered.
  bool feed(std::string_view bytes);
  // Ends the document: the last element is read.
  void finish();

  // Bytes of XML text scanned so far (after inflation).
  size_t text_bytes() const { return text_bytes_; }

  // The reader's shared text for `s`: a sink that mends a text keeps the mended one shared too.
  SharedText intern(std::string_view s) { return texts_->intern(s); }

 private:
  void scan(std::string_view text);
  void piece(std::string_view p);

  Sink sink_;
  enum class Mode { Unknown, Plain, Gzip } mode_ = Mode::Unknown;
  std::string head_;       // the first byte while the mode is not known yet
  std::unique_ptr<z_stream> z_;
  bool z_done_ = false;    // a gzip member ended; more bytes start a new member
  bool failed_ = false;
  std::string buf_;        // the current piece (after "<programme"), or a short tail before the first
  bool in_piece_ = false;
  size_t text_bytes_ = 0;
  TextInterner own_texts_;  // this read's titles when no interner is given; dropped with the reader
  TextInterner* texts_;     // the interner in use
};

}  // namespace tulvitv::api
