// The guided tour.
#include "tour.hpp"

#include <algorithm>
#include <array>
#include <vector>


namespace tulvitv::tour {

namespace {

// The position in this array is the step number, so inserting or moving an entry means renumbering
// the `step` values in PHONE and TV. Too many entries fail to compile, but too few compile and
// leave blank texts at the end. In the literals a hex escape swallows every hex digit that follows
// it, so keep a space or a string break between an escape and a following digit or letter a to f.
constexpr std::array<Texts, STEPS> DESKTOP{{
    {"Welcome to TulviTV", "A quick tour before you watch",
     "Click to select and scroll to move through lists; the arrow keys and Enter work too. This tour takes "
     "about a minute and only shows once."},
    {"Your home screen", "Library \xC2\xB7 Guide \xC2\xB7 Movies \xC2\xB7 Series \xC2\xB7 Watch TV",
     "Home holds your sections. Library keeps Continue watching, Recently Watched and all your favorites. "
     "Settings is in the bar at the top; the bell shows news from us."},
    {"Watch TV and channel groups", "Double-click a channel to watch",
     "Watch TV lists channel groups beside the channels. \xE2\x98\x85 Favorites and Recently Watched are at "
     "the top of the groups."},
    {"Keep your favorites close", "Use the \xE2\x98\x85 button on a channel or poster",
     "That adds it to Favorites (or removes it). Favorites, watch progress and hidden groups are kept for "
     "each provider. Settings \xE2\x80\xBA Move Settings takes them to another device."},
    {"The TV guide", "Earlier and Later move through time",
     "Clicking a show that's on now watches the channel. Shows marked \xE2\x86\xBA can be replayed from "
     "catch-up."},
    {"More for any show", "Click a show in the guide",
     "Watch, play from the start, set a reminder for a future show, or record it on this device."},
    {"While you watch", "Videos play right here",
     "Move the mouse or press a key for the controls: pause, audio, subtitles, picture size and speed. Esc "
     "goes back. Settings \xE2\x80\xBA Playback can open videos in VLC or mpv instead."},
    {"Movies and series", "Continue or Restart",
     "Anything you stop part-way shows a progress bar and a Continue button. Series remember the last "
     "episode you watched."},
    {"Live Sports and help", "Live Sports \xC2\xB7 Settings",
     "Live Sports shows today's games and events with the channels that carry them. In Settings you'll "
     "find your providers, the parental PIN, Move Settings and Troubleshooting."},
    {"Getting back", "Use the tabs at the top",
     "That's it. Choose Start Watching to finish this one-time tour. You can see it again from Settings "
     "\xE2\x80\xBA App & Updates."},
}};

// (subtitle, step index, paragraph), searched in order; the first entry for a step wins.
struct Replacement {
  // There is no title here: a replaced step keeps its DESKTOP title, so titles must suit every
  // device.
  std::string_view subtitle;
  // Counted from zero like the DESKTOP index: 9 is "Getting back".
  size_t step;
  std::string_view paragraph;
};

// Steps 1, 3, 7 and 8 have no entry and keep the desktop wording, so those DESKTOP texts must also
// make sense on a touch screen. The vector is filled during static initialisation, so texts()
// should not be called from another file's static initialiser.
const std::vector<Replacement> PHONE{
    {"A quick tour before you watch", 0,
     "Tap to choose and swipe to move through lists. This tour takes about a minute and only shows once."},
    {"Tap a channel, then tap it again to watch", 2,
     "Pick a channel group from the list above the channels. \xE2\x98\x85 Favorites and Recently Watched "
     "come first."},
    {"Earlier and Later move through time", 4,
     "Tapping a show that's on now watches the channel. Shows marked \xE2\x86\xBA can be replayed from "
     "catch-up."},
    {"Tap a show in the guide", 5,
     "Watch, play from the start, set a reminder for a future show, or record it on this device."},
    {"Videos play right here", 6,
     "Tap the picture for the controls; \xE2\x8B\xAF holds audio, subtitles, picture size and the sleep "
     "timer. Swipe up or down to change channel, and turn the phone sideways for full screen."},
    {"Use the tabs along the bottom", 9,
     "That's it. Choose Start Watching to finish this one-time tour. You can see it again from Settings "
     "\xE2\x80\xBA App & Updates."},
};

// Unlike PHONE this has no entry for step 9, so a TV ends the tour with the desktop text about the
// tabs at the top.
const std::vector<Replacement> TV{
    {"A quick tour before you watch", 0,
     "Use the arrows to move and OK to choose; Back steps out. This tour takes about a minute and only "
     "shows once."},
    {"Press OK on a channel to watch", 2,
     "Watch TV lists channel groups beside the channels: press Left to reach them. \xE2\x98\x85 Favorites "
     "and Recently Watched are at the top of the groups."},
    {"Earlier and Later move through time", 4,
     "OK on a show plays it; Right at the end of a row moves the guide later. Shows marked \xE2\x86\xBA can "
     "be replayed from catch-up."},
    {"Hold OK on a show in the guide", 5,
     "Watch, play from the start, set a reminder for a future show, or record it on this device."},
    {"Videos play right here", 6,
     "OK shows what's on, and OK again the controls; \xE2\x8B\xAF holds audio, subtitles, picture size and "
     "the sleep timer. Up and Down change channel, Left lists the channels. Back leaves."},
};

}  // namespace

// Starts from a copy of the desktop entry and overwrites two of its fields when the device's table
// has the step. For example, texts(9, true, false) keeps "Getting back" but takes the subtitle
// "Use the tabs along the bottom", while texts(1, true, false) finds no entry and returns the
// desktop texts whole. The views point at string literals, so the result stays valid for the whole
// run.
Texts texts(size_t step, bool phone, bool tv) {
  // The clamp keeps the index inside the array: step 12 reads entry 9.
  Texts t = DESKTOP[std::min(step, STEPS - 1)];
  // phone is tested first, so it wins when both flags are set; with neither, the null table skips
  // the search.
  const std::vector<Replacement>* table = phone ? &PHONE : tv ? &TV : nullptr;
  if (table) {
    for (const Replacement& r : *table) {
      if (r.step != step) continue;
      t.subtitle = r.subtitle;
      t.paragraph = r.paragraph;
      break;
    }
  }
  return t;
}

Buttons buttons(size_t step) {
  // Derived from STEPS, so the closing button follows when the tour grows or shrinks. Step 0 gives
  // no Back, "Next" and Skip; step 9 gives Back, "Start Watching" and no Skip.
  const bool last = step == STEPS - 1;
  return Buttons{step > 0, last ? "Start Watching" : "Next", !last};
}

}  // namespace tulvitv::tour
