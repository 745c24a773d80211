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

// A name's words seen as pieces of its joined form: word k ends at `ends[k]` and begins where
// word k − 1 ends (word 0 at 0).
struct Words {
  std::u32string_view joined;
  std::span<const uint32_t> ends;

  size_t size() const { return ends.size(); }
  std::u32string_view operator[](size_t k) const {
    size_t b = k ? ends[k - 1] : 0;
    return joined.substr(b, ends[k] - b);
  }
};

// The most of a name that search reads, in bytes of the name as given (after its leading white
// space): the same bound as the readers keep of a guide title. Names of ordinary length are read
// whole; a provider's name of kilobytes or megabytes costs every query no more than this, and
// matches by what lies within it only.
inline constexpr size_t kHeadBytes = 256;

// The part of a name that search reads: `name` after its leading ASCII white space, cut to at
// most `kHeadBytes` at a character boundary (a character cut in two is left out whole; a byte
// that is no valid UTF-8 counts as a character of its own). `cut` tells that something other
// than white space was left out.
struct Head {
  std::string_view text;
  bool cut = false;
};
Head head(std::string_view name);

// A name as the matchers read it: the trimmed and fully lower-cased text of its head, and its
// words; `cut` when the head is not the whole name, which then is never equal to a query. Views
// into a prepared `Name` or into a catalogue's search index.
struct NameRef {
  std::string_view lower;
  Words words;
  bool cut = false;
};

// A name prepared once for many queries: its head (`head`) trimmed and fully lower-cased, as
// text and as code points, its words and its joined form (the words concatenated).
struct Name {
  std::string lower;
  std::u32string chars;
  std::vector<Word> words;
  Word joined;
  std::vector<uint32_t> ends;  // word ends in `joined`
  bool cut = false;            // the head left part of the name out

  NameRef ref() const { return {lower, {joined, ends}, cut}; }
};
Name prepare(std::string_view text);
// The trimmed, fully lower-cased text (a name's `lower`). Plain ASCII, the common case, skips
// the Unicode case mapping, whose answer for it is the same.
std::string normalised(std::string_view text);

// A query prepared once for many names: the normalised text (trimmed and lower-cased by the
// caller), its letters and digits for the gate, its words, its joined form and fuzzy bound.
struct Query {
  std::string text;
  std::u32string gate;
  std::vector<Word> words;
  Word joined;
  uint32_t bound = 0;  // `fuzzy_bound` of `joined`
};
Query prepare_query(std::string_view query);

// The maximal runs of letters and digits of the fully lower-cased text, in order.
std::vector<Word> words(std::string_view text);
// The words concatenated: the lower-cased text without anything that is not a letter or digit.
Word joined(std::span<const Word> ws);

// The tier of `text` (read up to its head) against a query that the caller has already trimmed
// and lower-cased; none when the name does not match. A cut name is at best a prefix match, and a
// query that runs past the head does not match it as a prefix.
std::optional<uint32_t> rank(std::string_view text, std::string_view query);
std::optional<uint32_t> rank(const Name& name, std::string_view query);
std::optional<uint32_t> rank(const NameRef& name, const Query& query);
// Whether every letter and digit of the query occurs in the name's joined form, in order: the
// one linear scan that turns most names away before any tier is tried.
bool gate(std::u32string_view joined_name, const Query& query);

// True when `q` is the concatenation of non-empty prefixes of consecutive words starting with
// `ws[0]` ("bb" and "breaking bad", "sman" and "spider man"). Memoised on (query offset, word),
// so a long query against many look-alike words costs |q|·|ws| steps, not every split.
bool initials(std::u32string_view q, std::span<const Word> ws);

// The restricted edit distance (adjacent transpositions cost one) from all of `q` to the closest
// prefix of `c`, or bound + 1 once it certainly exceeds `bound`. Only the first |q| + bound code
// points of `c` are read: a longer prefix is further than `bound` from `q` by its length alone. `scratch` holds the three rows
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
// `scratch` holds the distance rows across calls.
std::optional<uint32_t> fuzzy(const Words& name, const Query& query, std::vector<uint32_t>& scratch);

}  // namespace tulvitv::app::search
