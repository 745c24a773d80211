#pragma once
// A game made ready for matching: each team as the folded names channels and programmes may call
// it by, the game's broadcasters, and the tokens a channel carrying the game may contain; the word
// index over the tokens of every game of one run; and the clock time a channel name announces.
// Everything here works on folded text (fold.hpp) and lives for one matching run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sportsmatch/fold.hpp"
#include "sportsmatch/game.hpp"

namespace tulvitv::sportsmatch {

// One team of one game.
struct Side {
  std::vector<std::string> exclude;  // folded phrases that must not count as naming the team
  std::vector<std::string> names;    // every folded name, distinct and non-empty
  std::string full;                  // the folded full name; may be empty

  static Side make(const Team& team);

  // `text` with the exclusion phrases cut out (each replaced by a double space, so no name of
  // several words matches across a cut). The very same view when no phrase occurs: nothing is
  // copied then and `scratch` is untouched; otherwise the result views `scratch`.
  std::string_view outside(std::string_view text, std::string& scratch) const;
  // Some name occurs as whole words in the text outside the exclusion phrases.
  bool named_in(std::string_view text) const;
  // The full name does.
  bool full_name_in(std::string_view text) const;
};

// One game ready for matching. `game` must outlive it (the run holds the shared games).
struct Prepared {
  Side home;
  Side away;
  // Each usable broadcaster, in schedule order: (folded name, name as given). Names that fold
  // to nothing and the generic "fox", "abc", "nbc" and "cbs" are left out.
  std::vector<std::pair<std::string, std::string>> networks;
  const Game* game = nullptr;

  static Prepared make(const Game& game);
};

// The game's tokens: side names, broadcaster names (the generic ones included) and the card,
// sorted by bytes, unique, none empty.
std::vector<std::string> game_tokens(const Prepared& p);

// Heterogeneous lookup, so that a word of a text is looked up without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The tokens of every game of one run, keyed by each token's first word.
struct Index {
  std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>> by_word;

  static Index build(const std::vector<std::vector<std::string>>& token_lists);

  // Calls `yield(token)` for each token that occurs in the folded `text` as whole words, looking
  // only at the tokens whose first word is a word of the text. A token may be yielded more than
  // once (once per occurrence of its first word).
  template <class F>
  void hits(std::string_view text, F&& yield) const {
    if (by_word.empty()) return;
    for (size_t i = 0; i <= text.size();) {
      size_t sp = text.find(' ', i);
      if (sp == std::string_view::npos) sp = text.size();
      if (sp > i) {
        auto it = by_word.find(text.substr(i, sp - i));
        if (it != by_word.end())
          for (const std::string& t : it->second)
            if (word(text, t)) yield(static_cast<const std::string&>(t));
      }
      i = sp + 1;
    }
  }
  // The same, gathered into a list (for callers that want them all at once).
  std::vector<std::string_view> hits(std::string_view text) const;
};

// The first clock time "h:mm" or "hh:mm" in `text` (raw bytes, not folded), in minutes after
// midnight, with a following "pm" adding 12 hours to 1–11 and "am" making 12 into 0. At most two
// hour digits are read and neither part is range-checked: "123:45" gives 1,425, "99:99" 6,039.
std::optional<int64_t> airing_time(std::string_view text);

}  // namespace tulvitv::sportsmatch
