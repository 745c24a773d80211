// The top-level skim of the program's snapshot files: members found by extent, never by walking.
#include <gtest/gtest.h>

#include <string>

#include "api/readers.hpp"

using namespace tulvitv::api;

using Members = std::vector<std::pair<std::string, std::string>>;

// A value is expected as its raw text: "[ ]" keeps its space and "two" its quotes. Repeated keys
// stay as separate members, in order. The depth limit applies to the value alone: kMaxDepth
// brackets pass inside the object, one more is refused.
TEST(ObjectMembers, FindsEachMemberByItsExtent) {
  struct Case {
    std::string text;
    // nullopt means the text is refused, while an empty Members is a valid object with nothing in
    // it.
    std::optional<Members> want;
  } cases[] = {
      {R"({"categories":[1,{"a":"}]\""}],"items" : [ ] ,"saved":12})",
       Members{{"categories", R"([1,{"a":"}]\""}])"}, {"items", "[ ]"}, {"saved", "12"}}},
      {" { } \n", Members{}},
      {R"({"a":1,"a":"two"})", Members{{"a", "1"}, {"a", R"("two")"}}},
      {R"({"a":null})", Members{{"a", "null"}}},
      {R"({"a":1,})", std::nullopt},
      {R"({"a" 1})", std::nullopt},
      {R"({"a":})", std::nullopt},
      {R"({"a":1} x)", std::nullopt},
      {R"({"a":"cut)", std::nullopt},
      {"[1]", std::nullopt},
      {"", std::nullopt},
      {R"({"a":)" + std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']') + "}", std::nullopt},
      {R"({"a":)" + std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']') + "}",
       Members{{"a", std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')}}},
  };
  for (const auto& c : cases) {
    auto got = object_members(c.text);
    // Stops on a mismatch, so *c.want below is read only when it holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      Members texts(got->begin(), got->end());
      EXPECT_EQ(texts, *c.want) << c.text;
    }
  }
}
