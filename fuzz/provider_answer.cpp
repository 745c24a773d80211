// Every provider answer reader on arbitrary bytes. The first byte picks the reader, the rest is the
// answer's text. Readers must never crash or hang, whatever shape the panel sends.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "api/readers.hpp"

using namespace tulvitv::api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: (void)parse_items_text(text, Kind::Live); return 0;
    case 1: (void)parse_items_text(text, Kind::Movie); return 0;
    case 2: (void)parse_items_text(text, Kind::Series); return 0;
    default: break;
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  switch (data[0] % 8) {
    case 3: (void)parse_categories(doc); break;
    case 4: (void)parse_details(doc, Kind::Movie); break;
    case 5: (void)parse_details(doc, Kind::Series); break;
    case 6: (void)read_user_info(doc); break;
    case 7: {
      auto epg = parse_epg(doc);
      (void)drop_overlaps(std::move(epg));
      break;
    }
  }
  return 0;
}
