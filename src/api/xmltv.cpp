/*
 * Reads programmes from XMLTV text by searching for fixed markers instead of building an XML tree.
 * The text is cut at each "<programme", and `read_piece` turns a cut into a channel id and a title
 * with its times, or drops it. `parse_xmltv` does this over a whole document; `XmltvReader` does
 * it over chunks, with `feed` unpacking gzip, `scan` joining text in `buf_` and `piece` calling
 * the sink. Call `feed` until the input ends, then `finish`, because no marker follows the last
 * element to complete it.
 */
#include "api/xmltv.hpp"

#include <cstring>

#include "api/civil.hpp"
#include "api/trim.hpp"
#include "text.hpp"

namespace tulvitv::api {

namespace {

constexpr std::string_view kOpen = "<programme";
constexpr std::string_view kClose = "</programme>";

bool digit(char c) { return c >= '0' && c <= '9'; }

// A "dddd-dd-dd dd:dd:dd" stamp at `p`.
bool stamp_at(std::string_view s, size_t p) {
  static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  if (p + shape.size() > s.size()) return false;
  for (size_t k = 0; k < shape.size(); ++k) {
    char c = s[p + k];
    if (shape[k] == 'd' ? !digit(c) : c != shape[k]) return false;
  }
  return true;
}

// Reads one half of a zone offset. A leading "+" is skipped and any other non-digit makes the
// whole 0: "05" and "+5" give 5, "5x" gives 0.
int small_number(std::string_view two) {
  int v = 0;
  size_t k = 0;
  if (!two.empty() && two[0] == '+') k = 1;
  if (k == two.size()) return 0;
  for (; k < two.size(); ++k) {
    if (!digit(two[k])) return 0;
    v = v * 10 + (two[k] - '0');
  }
  return v;
}

}  // namespace

std::string clean_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t p = 0;;) {
    size_t m = text.find("\xE2\x97\x89", p);
    if (m == std::string_view::npos) {
      out.append(text.substr(p));
      break;
    }
    out.append(text.substr(p, m - p));
    p = m + 3;
  }
  if (out.size() >= 19 && out.find('-') != std::string::npos) {
    for (size_t p = 0; p + 19 <= out.size(); ++p) {
      if (digit(out[p]) && stamp_at(out, p)) {
        // Drops the seconds of the first stamp only: "2024-05-01 20:15:00" loses the 3 bytes from
        // offset 16 and reads "2024-05-01 20:15".
        out.erase(p + 16, 3);
        break;
      }
    }
  }
  return trim(out);
}

std::string unescape(std::string_view t) {
  // One pass gives the same result as replacing each entity over the whole text in turn with
  // "&amp;" last: no replacement can form a new entity for a later one.
  if (t.find('&') == std::string_view::npos) return std::string(t);
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  out.reserve(t.size());
  for (size_t p = 0; p < t.size();) {
    if (t[p] == '&') {
      bool hit = false;
      for (const auto& [name, c] : entities)
        if (t.substr(p, name.size()) == name) {
          out += c;
          // Replaced text is not looked at again: in "&amp;lt;" the "&" is written, p moves 5 on,
          // and "lt;" is copied as it is, giving "&lt;". An entity outside the table is copied
          // unchanged.
          p += name.size();
          hit = true;
          break;
        }
      if (hit) continue;
    }
    out += t[p++];
  }
  return out;
}

std::string xml_attr(std::string_view tag, std::string_view name) {
  std::string needle(name);
  needle += "=\"";
  size_t p = tag.find(needle);
  if (p == std::string_view::npos) return {};
  p += needle.size();
  size_t e = tag.find('"', p);
  return unescape(tag.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p));
}

// Gives UTC seconds, or 0 for text it cannot read; `read_piece` drops an element whose start or
// stop is 0.
int64_t xmltv_time(std::string_view text) {
  std::string t = trim(text);
  if (t.size() <= 13) return 0;
  // The fourteenth byte must end a character.
  if (t.size() > 14 && (static_cast<unsigned char>(t[14]) & 0xC0) == 0x80) return 0;
  for (size_t k = 0; k < 14; ++k)
    if (!digit(t[k])) return 0;
  auto num = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t k = 0; k < n; ++k) v = v * 10 + static_cast<unsigned>(t[at + k] - '0');
    return v;
  };
  int64_t y = num(0, 4);
  unsigned mo = num(4, 2), d = num(6, 2), h = num(8, 2), mi = num(10, 2), s = num(12, 2);
  if (!civil::valid(y, mo, d, h, mi, s)) return 0;
  int64_t at = civil::seconds(y, mo, d, h, mi, s);
  std::string rest = trim(std::string_view(t).substr(14));
  // The offset says how far local time is ahead of UTC, so a plus is taken off: "20240501120000
  // +0200" is 12:00 less 7200 s, which is 10:00 UTC. A tail of another length is ignored and the
  // time counts as UTC.
  if (rest.size() == 5 && (rest[0] == '+' || rest[0] == '-')) {
    int64_t off = small_number(std::string_view(rest).substr(1, 2)) * 3600 +
                  small_number(std::string_view(rest).substr(3, 2)) * 60;
    at = rest[0] == '+' ? at - off : at + off;
  }
  return at;
}

namespace {

// One candidate element: the text after "<programme" up to the next one (or the end).
bool read_piece(std::string_view p, std::string& channel, Programme& out, TextInterner& texts) {
  size_t gt = p.find('>');
  if (gt == std::string_view::npos) return false;
  size_t close = p.find(kClose);
  if (close != std::string_view::npos && close < gt) return false;
  std::string_view tag = p.substr(0, gt);
  std::string_view body = p.substr(gt + 1, close == std::string_view::npos ? std::string_view::npos : close - gt - 1);

  size_t t = body.find("<title");
  if (t == std::string_view::npos) return false;
  size_t tg = body.find('>', t);
  if (tg == std::string_view::npos) return false;
  size_t te = body.find("</title>", tg);
  if (te == std::string_view::npos) return false;

  channel = xml_attr(tag, "channel");
  if (channel.empty()) return false;
  int64_t start = xmltv_time(xml_attr(tag, "start"));
  int64_t stop = xmltv_time(xml_attr(tag, "stop"));
  // Times are held in 32 bits (`Secs32`): a stop past early 2106 is held as the last second
  // there, so an open-ended programme stays on; one that starts there has nothing left to show.
  if (start <= 0 || start >= stop || start >= Secs32::kLast) return false;
  // These own the text that `title` may view after trimming, unescaping or shortening, so they
  // must outlive the `intern` call.
  std::string store, unescaped, cut;
  std::string_view title = trim_view(body.substr(tg + 1, te - tg - 1), store);
  if (title.find('&') != std::string_view::npos) title = unescaped = unescape(title);
  out.title = texts.intern(kept_text(title, kMaxTitleBytes, cut));
  out.description.clear();
  out.start = start;
  out.stop = stop;
  return true;
}

}  // namespace

std::vector<ChannelProgramme> parse_xmltv(std::string_view doc, TextInterner* texts) {
  TextInterner own;
  if (!texts) texts = &own;
  std::vector<ChannelProgramme> out;
  size_t p = doc.find(kOpen);
  while (p != std::string_view::npos) {
    size_t begin = p + kOpen.size();
    size_t next = doc.find(kOpen, begin);
    std::string channel;
    Programme prog;
    if (read_piece(doc.substr(begin, next == std::string_view::npos ? std::string_view::npos : next - begin),
                   channel, prog, *texts))
      out.emplace_back(std::move(channel), std::move(prog));
    p = next;
  }
  return out;
}

// With null the reader uses its own interner; a passed one is held by pointer and must outlive the
// reader.
XmltvReader::XmltvReader(Sink sink, TextInterner* texts)
    : sink_(std::move(sink)), texts_(texts ? texts : &own_texts_) {}

XmltvReader::~XmltvReader() {
  if (z_) inflateEnd(z_.get());
}

void XmltvReader::piece(std::string_view p) {
  std::string channel;
  Programme prog;
  if (read_piece(p, channel, prog, *texts_)) sink_(std::move(channel), std::move(prog));
}

void XmltvReader::scan(std::string_view text) {
  if (text.empty()) return;
  // What is left of the size budget; the inner `min` keeps the unsigned subtraction from wrapping.
  // Text that just fills the budget passes. One byte more fails the reader, yet the part within
  // the budget is still scanned.
  size_t limit = kMaxInflated - std::min(kMaxInflated, text_bytes_);
  if (text.size() > limit) {
    text = text.substr(0, limit);
    failed_ = true;
  }
  text_bytes_ += text.size();
  // Search only where a marker can start that was not searched before.
  size_t from = buf_.size() >= kOpen.size() - 1 ? buf_.size() - (kOpen.size() - 1) : 0;
  buf_.append(text);
  size_t keep_from = 0;  // start of the current piece inside buf_
  for (;;) {
    // Up to 9 of the marker's 10 bytes may have ended the last chunk: with "<prog" at the end of
    // `buf_` and "ramme" arriving, the search starts early enough to find the whole.
    size_t m = std::string_view(buf_).find(kOpen, std::max(from, keep_from));
    if (m == std::string::npos) break;
    if (in_piece_) piece(std::string_view(buf_).substr(keep_from, m - keep_from));
    in_piece_ = true;
    keep_from = m + kOpen.size();
    from = keep_from;
  }
  if (in_piece_) {
    buf_.erase(0, keep_from);
  } else if (buf_.size() > kOpen.size() - 1) {
    // Before the first element only a possible partial marker matters.
    buf_.erase(0, buf_.size() - (kOpen.size() - 1));
  }
}

bool XmltvReader::feed(std::string_view bytes) {
  if (failed_) return false;
  if (mode_ == Mode::Unknown) {
    head_.append(bytes);
    // The gzip signature takes two bytes, so a first chunk of one byte waits in `head_`.
    if (head_.size() < 2) return true;
    mode_ = (static_cast<unsigned char>(head_[0]) == 0x1F && static_cast<unsigned char>(head_[1]) == 0x8B)
                ? Mode::Gzip
                : Mode::Plain;
    // The nested `feed` takes a view, so the bytes move to a local that outlives the call. With
    // `mode_` now set, that call cannot reach this branch again.
    std::string first = std::move(head_);
    head_.clear();
    if (mode_ == Mode::Gzip) {
      z_ = std::make_unique<z_stream>();
      std::memset(z_.get(), 0, sizeof(z_stream));
      if (inflateInit2(z_.get(), 15 + 16) != Z_OK) {
        z_.reset();
        failed_ = true;
        return false;
      }
    }
    return feed(first);
  }
  if (mode_ == Mode::Plain) {
    scan(bytes);
    return !failed_;
  }
  thread_local std::string out;
  out.resize(256 * 1024);
  z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z_->avail_in = static_cast<uInt>(bytes.size());
  while (!failed_) {
    // `z_done_` is kept across calls, because one gzip member may end with this chunk and the next
    // begin in a later one.
    if (z_done_) {
      if (z_->avail_in == 0) break;
      // Another gzip member follows the one that ended.
      inflateReset(z_.get());
      z_done_ = false;
    }
    z_->next_out = reinterpret_cast<Bytef*>(out.data());
    z_->avail_out = static_cast<uInt>(out.size());
    int rc = inflate(z_.get(), Z_NO_FLUSH);
    // Scanned before `rc` is judged, so that text unpacked ahead of an error still counts.
    scan(std::string_view(out.data(), out.size() - z_->avail_out));
    if (rc == Z_STREAM_END) {
      z_done_ = true;
      continue;
    }
    if (rc != Z_OK) {
      // Z_BUF_ERROR with no input left only means that zlib could make no progress, as when the
      // round before filled `out` exactly; the next chunk goes on from there.
      if (!(rc == Z_BUF_ERROR && z_->avail_in == 0)) failed_ = true;
      break;
    }
    // A full `out` may leave more output inside zlib, so the loop goes on even when the input is
    // used up.
    if (z_->avail_in == 0 && z_->avail_out != 0) break;
  }
  return !failed_;
}

void XmltvReader::finish() {
  if (mode_ == Mode::Unknown && !head_.empty()) {
    // A one-byte document.
    mode_ = Mode::Plain;
    scan(head_);
    head_.clear();
  }
  // Inflated output never waits inside zlib: `feed` drains it until zlib wants input.
  if (in_piece_) piece(buf_);
  buf_.clear();
  in_piece_ = false;
}

}  // namespace tulvitv::api
