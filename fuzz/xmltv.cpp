// The streaming guide reader on arbitrary bytes, plain and through gzip (one member and several).
// Fed in pieces of any size, it must find exactly what the whole-document reading finds.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/xmltv.hpp"
#include "support/net.hpp"

using namespace tulvitv::api;

namespace {
using tulvitv::testing::gzip;

std::vector<ChannelProgramme> stream(std::string_view bytes, size_t step) {
  std::vector<ChannelProgramme> got;
  XmltvReader r([&](std::string&& c, Programme&& p) { got.emplace_back(std::move(c), std::move(p)); });
  for (size_t at = 0; at < bytes.size(); at += step) {
    if (!r.feed(bytes.substr(at, step))) break;
  }
  r.finish();
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t step = 1 + data[0] % 64;
  std::string_view doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto whole = parse_xmltv(doc);

  // A gzip magic number at the start makes the reader inflate; other text is read as it is.
  if (!(doc.size() >= 2 && static_cast<uint8_t>(doc[0]) == 0x1f && static_cast<uint8_t>(doc[1]) == 0x8b)) {
    if (stream(doc, step) != whole) std::abort();
  } else {
    (void)stream(doc, step);
  }
  if (stream(gzip(doc), step) != whole) std::abort();
  size_t half = doc.size() / 2;
  if (stream(gzip(doc.substr(0, half)) + gzip(doc.substr(half)), step) != whole) std::abort();
  return 0;
}
