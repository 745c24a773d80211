// Every provider answer reader on arbitrary bytes. The first byte picks the reader, the rest is the
// answer's text. Readers must never crash or hang, whatever shape the panel sends.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/readers.hpp"
#include "json.hpp"

using namespace tulvitv::api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The readers get a provider's answer as the transport hands it on: lone surrogate escapes
  // rewritten in place, at the same length, and nothing left to rewrite after one pass.
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  tulvitv::json::mend_lone_surrogates(body);
  if (body.size() != size - 1) std::abort();
  {
    std::string again = body;
    if (tulvitv::json::mend_lone_surrogates(again) != 0 || again != body) std::abort();
  }
  std::string_view text(body);
  if (data[0] % 8 < 3) {
    Kind k = data[0] % 8 == 0 ? Kind::Live : data[0] % 8 == 1 ? Kind::Movie : Kind::Series;
    auto fast = parse_items_text(text, k);
    if (!fast) return 0;
    // The text reader and the tree reader must agree on every answer the text reader takes
    // (a NaN rating never compares equal, so such answers are only read).
    for (const Item& it : *fast)
      if (it.rating != it.rating) return 0;
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || parse_items(doc, k) != *fast) std::abort();
    // Written back as a snapshot keeps it, the answer reads as the same records.
    auto saved = compact_text(text);
    if (!saved || parse_items_text(*saved, k) != fast) std::abort();
    return 0;
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (data[0] % 8 == 3) {
    auto fast = parse_categories_text(text);
    if (fast && (doc.is_discarded() || parse_categories(doc) != *fast)) std::abort();
    if (fast && parse_categories_text(compact_text(text).value_or("")) != fast) std::abort();
  }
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
