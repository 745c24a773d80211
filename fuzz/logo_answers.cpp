// The logo answer file and the matching service's reply on arbitrary bytes: never a crash, and an
// answer file read back from what was written holds the same answers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logos.hpp"

using namespace tulvitv::logos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)read_reply(text, data[0] % 60);

  const int64_t now = 1'800'000'000;
  State first;
  read_answer_text(first, text, now);
  State second;
  read_answer_text(second, answer_file_text(first), now);
  if (second.answers != first.answers || second.set != first.set) std::abort();
  return 0;
}
