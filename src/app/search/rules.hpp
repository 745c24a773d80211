#pragma once
// How well a name matches what the user typed. Two modes: the exact mode sorts a match into a tier
// (0 equal, 1 prefix, 2 word prefixes, 3 joined initials, 4 substring); the fuzzy mode measures
// the edit distance from the query to the closest prefix of one of the name's words or of the
// whole name joined. Pure functions, any thread; lengths and distances count code points.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::app::search {

using Word = std::u32string;

// A name prepared once for many queries: trimmed and fully lower-cased, as text and as code
// points, its words and its joined form (the words concatenated).
struct Name {
  std::string lower;
  std::u32string chars;
  std::vector<Word> words;
  Word joined;
};
Name prepare(std::string_view text);

// The maximal runs of letters and digits of the fully lower-cased text, in order.
std::vector<Word> words(std::string_view text);
// The words concatenated: the lower-cased text without anything that is not a letter or digit.
Word joined(std::span<const Word> ws);

// The tier of `text` against a query that the caller has already trimmed and lower-cased; none
// when the name does not match.
std::optional<uint32_t> rank(std::string_view text, std::string_view query);
std::optional<uint32_t> rank(const Name& name, std::string_view query);

// True when `q` is the concatenation of non-empty prefixes of consecutive words starting with
// `ws[0]` ("bb" and "breaking bad", "sman" and "spider man"). Memoised on (query offset, word),
// so a long query against many look-alike words costs |q|·|ws| steps, not every split.
bool initials(std::u32string_view q, std::span<const Word> ws);

// The restricted edit distance (adjacent transpositions cost one) from all of `q` to the closest
// prefix of `c`, or bound + 1 once it certainly exceeds `bound`. `scratch` holds the three rows
// in use; keep it across the calls for one name.
uint32_t prefix_edits(std::u32string_view q, std::u32string_view c, uint32_t bound,
                      std::vector<uint32_t>& scratch);

// The smallest prefix distance of the joined query to each name word and then to the joined
// name, over the candidates long enough to come within `bound`; none when no candidate is.
std::optional<uint32_t> typo(std::u32string_view q, std::span<const Word> name_words,
                             std::u32string_view joined_name, uint32_t bound);

// The allowed distance for a joined query of `n` code points: 1 for 3, 2 for 4 to 7, 3 beyond;
// 0 below 3, where the fuzzy mode never matches.
uint32_t fuzzy_bound(size_t n);
// The fuzzy sort key of a name (0 best): the typo distance when within the query's bound.
std::optional<uint32_t> fuzzy(std::string_view text, std::string_view query);
std::optional<uint32_t> fuzzy(const Name& name, std::string_view query);

}  // namespace tulvitv::app::search
