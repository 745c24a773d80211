#pragma once
// The one comparable form of names that every sports comparison uses. Folded text is lower-case
// letters and digits of any script in words separated by exactly one space, with none at either
// end; common Latin accents are removed by a fixed table.
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::sportsmatch {

// The folded form of any text (malformed UTF-8 reads as U+FFFD, a separator).
std::string fold(std::string_view text);

// Whether `needle` occurs in `haystack` as whole words (both folded: only spaces bound words).
// After an occurrence that is not bounded, the search resumes at its end: occurrences do not
// overlap.
bool word(std::string_view haystack, std::string_view needle);

// Up to four distinct, non-empty folded forms of a team name, in this order: the folded name;
// without the words "and"; with "state" as "st"; both.
std::vector<std::string> name_variants(std::string_view name);

}  // namespace tulvitv::sportsmatch
