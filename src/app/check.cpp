// The check harness: scripted input, frame counting, the screenshot and the close.
#include <stb_image_write.h>

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>

#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/cmdline.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/labels.hpp"
#include "mpv/warm.hpp"
#include "platform/env.hpp"
#include "tour.hpp"

namespace tulvitv::app {

namespace {

std::optional<Vec2> position(std::string_view arg) {
  auto n = numbers_split(arg, ',');
  if (n.size() != 2) return std::nullopt;
  return Vec2{static_cast<float>(n[0]), static_cast<float>(n[1])};
}

// The events of one step, in order; an event that cannot be built is absent but keeps its slot
// (the k-th event of a step goes to frame F + k).
std::vector<std::optional<Event>> step_events(std::string_view action, std::string_view arg) {
  auto pos = position(arg);
  auto key = key_from_name(arg);
  auto moved = [&]() -> std::optional<Event> {
    if (!pos) return std::nullopt;
    return PointerMoved{*pos};
  };
  auto button = [&](Button b, bool pressed) -> std::optional<Event> {
    if (!pos) return std::nullopt;
    return PointerButton{*pos, b, pressed, Mods{}};
  };
  auto keyev = [&](bool pressed) -> std::optional<Event> {
    if (!key) return std::nullopt;
    return KeyEvent{*key, pressed, false, Mods{}};
  };
  if (action == "key" || action == "hold") return {keyev(true), keyev(false)};
  if (action == "click") return {moved(), button(Button::Primary, true), button(Button::Primary, false)};
  if (action == "rclick")
    return {moved(), button(Button::Secondary, true), button(Button::Secondary, false)};
  if (action == "press") return {moved(), button(Button::Primary, true)};
  if (action == "release") return {button(Button::Primary, false)};
  if (action == "move") return {moved()};
  if (action == "scroll") {
    auto n = parse_number(arg);
    if (!n) return {std::nullopt};
    return {Event{Wheel{Vec2{0, static_cast<float>(*n)}}}};
  }
  if (action == "type") {
    std::string t(arg);
    std::replace(t.begin(), t.end(), '_', ' ');
    return {Event{Text{std::move(t)}}};
  }
  return {};
}

}  // namespace

namespace {

// Calls `step(frame, action, argument)` for each well-formed step "FRAME:ACTION:ARGUMENT" of the
// script, in order.
template <class Step>
void each_step(std::string_view script, Step step) {
  size_t i = 0;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (i < script.size()) {
    while (i < script.size() && blank(script[i])) ++i;
    size_t start = i;
    while (i < script.size() && !blank(script[i])) ++i;
    std::string_view text = script.substr(start, i - start);
    size_t c1 = text.find(':');
    if (c1 == std::string_view::npos) continue;
    size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    auto frame = parse_u32(text.substr(0, c1));
    if (!frame) continue;
    step(*frame, text.substr(c1 + 1, c2 - c1 - 1), text.substr(c2 + 1));
  }
}

}  // namespace

namespace {

// An event of the script, with the frame of the step it belongs to.
struct StepEvent {
  uint32_t frame;  // when it is sent
  uint32_t step;   // the step's frame
  bool spread;     // its step's events follow each other a frame apart (all but "hold")
  Event event;
};

std::vector<StepEvent> step_events(std::string_view script) {
  std::vector<StepEvent> out;
  each_step(script, [&](uint32_t frame, std::string_view action, std::string_view arg) {
    auto events = step_events(action, arg);
    for (size_t k = 0; k < events.size(); ++k) {
      if (!events[k]) continue;
      uint64_t at = uint64_t(frame) + (action == "hold" ? k * 1000 : k);
      if (at > UINT32_MAX) continue;  // a frame no run reaches
      out.push_back({static_cast<uint32_t>(at), frame, action != "hold", std::move(*events[k])});
    }
  });
  return out;
}

}  // namespace

std::vector<std::pair<uint32_t, Event>> parse_script(std::string_view script) {
  std::vector<std::pair<uint32_t, Event>> out;
  for (StepEvent& e : step_events(script)) out.emplace_back(e.frame, std::move(e.event));
  return out;
}

std::vector<uint32_t> parse_waits(std::string_view script) {
  std::vector<uint32_t> out;
  each_step(script, [&](uint32_t frame, std::string_view action, std::string_view arg) {
    if (action == "wait" && arg == "idle") out.push_back(frame);
  });
  return out;
}

namespace {

// "S" seconds (whole or decimal: "3", "1.5") or "Nms" whole milliseconds, more than none and at
// most `most` seconds.
std::optional<double> seconds_of(std::string_view arg, double most) {
  double secs = 0;
  if (arg.ends_with("ms")) {
    auto n = parse_u32(arg.substr(0, arg.size() - 2));
    if (!n) return std::nullopt;
    secs = *n / 1000.0;
  } else {
    if (arg.empty() || !std::isdigit(static_cast<unsigned char>(arg.front()))) return std::nullopt;
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), secs, std::chars_format::fixed);
    if (ec != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  }
  if (!(secs > 0) || secs > most) return std::nullopt;
  return secs;
}

}  // namespace

std::vector<std::pair<uint32_t, double>> parse_rests(std::string_view script) {
  std::vector<std::pair<uint32_t, double>> out;
  each_step(script, [&](uint32_t frame, std::string_view action, std::string_view arg) {
    if (action != "rest") return;
    if (auto secs = seconds_of(arg, 600)) out.emplace_back(frame, *secs);
  });
  return out;
}

std::vector<std::pair<uint32_t, double>> parse_settles(std::string_view script) {
  std::vector<std::pair<uint32_t, double>> out;
  each_step(script, [&](uint32_t frame, std::string_view action, std::string_view arg) {
    if (action != "settle") return;
    if (arg.empty()) out.emplace_back(frame, 10.0);
    else if (auto secs = seconds_of(arg, 60)) out.emplace_back(frame, *secs);
  });
  return out;
}

std::vector<UntilStep> parse_untils(std::string_view script) {
  std::vector<UntilStep> out;
  each_step(script, [&](uint32_t frame, std::string_view action, std::string_view arg) {
    if (action != "until" && action != "gone") return;
    UntilStep u{frame, "text", std::string(arg), action == "gone"};
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      u.where = std::string(arg.substr(0, eq));
      u.words = std::string(arg.substr(eq + 1));
    }
    // Words of a drawn line, or a line of a named kind; nothing to wait for otherwise.
    if (u.where.empty() || (u.where == "text" && u.words.empty())) return;
    std::replace(u.words.begin(), u.words.end(), '_', ' ');
    out.push_back(std::move(u));
  });
  return out;
}

// Work a check script waits for: a sign-in, a catalogue, a download probe or transfer, a play
// waiting for the player to open it.
bool App::check_busy() const {
  if (signin.login_pending || playback.play_queue) return true;
  for (const auto& [kind, cat] : catalog.catalogs)
    if (cat.loading) return true;
  if (recs.downloads) {
    if (recs.downloads->dialog && std::holds_alternative<localrec::Preparing>(*recs.downloads->dialog)) return true;
    for (const auto& d : recs.downloads->list())
      if (d.state == "QUEUED" || d.state == "DOWNLOADING") return true;
  }
  return false;
}

// Check harness: turns the script into timed events; keeps `frames` as the frame limit.
void App::set_check(const std::optional<std::string>& script, std::optional<uint32_t> frames) {
  if (frames) check.check_frames = *frames;
  // The focus line of the written words names widgets by their labels.
  if (auto words = platform::env().get("KESTO_CHECK_WORDS"); words && !words->empty()) kit::keep_labels(true);
  auto waits = parse_waits(script.value_or(""));
  check.check_waits.insert(check.check_waits.end(), waits.begin(), waits.end());
  auto rests = parse_rests(script.value_or(""));
  check.check_rests.insert(check.check_rests.end(), rests.begin(), rests.end());
  auto settles = parse_settles(script.value_or(""));
  check.check_settles.insert(check.check_settles.end(), settles.begin(), settles.end());
  // An "until" or "gone" step is a wait of its frame; a frame listed once more than it has such
  // steps also waits for the program to be idle.
  auto untils = parse_untils(script.value_or(""));
  for (const UntilStep& u : untils) check.check_waits.push_back(u.frame);
  check.check_untils.insert(check.check_untils.end(), untils.begin(), untils.end());
  // A waiting step lets the input of the steps before it play out first: what a step at or before
  // its frame sends after that frame is sent while it holds (a step's events follow each other a
  // frame apart, but a "hold" step's key stays down across waits).
  std::vector<uint32_t> holds = check.check_waits;
  for (const auto& r : check.check_rests) holds.push_back(r.first);
  for (const auto& s : check.check_settles) holds.push_back(s.first);
  std::sort(holds.begin(), holds.end());
  for (StepEvent& e : step_events(script.value_or(""))) {
    const auto hold = std::lower_bound(holds.begin(), holds.end(), e.step);
    if (e.spread && hold != holds.end() && *hold < e.frame)
      check.check_held_input.push_back({*hold, e.frame - *hold, std::move(e.event)});
    else
      check.check_events.emplace_back(e.frame, std::move(e.event));
  }
}

namespace {

// Writes 8-bit RGBA as a PNG, whatever the path's extension says. Fails with the codec's reason.
std::optional<std::string> write_image(const std::filesystem::path& path, int w, int h,
                                       const uint8_t* rgba) {
  std::string name = path.string();
  if (!stbi_write_png(name.c_str(), w, h, 4, rgba, w * 4)) return "the image could not be written to " + name;
  return std::nullopt;
}

// The messages the screens show, one ("where", "words") line each: the sign-in form's problem, the
// toast, each catalogue's failure text (or how many items it holds), the screen, the focused widget
// and every text line of the frame the window last read ("text"), each tile's picture once drawn,
// how many pictures are ready to show, where the display's own pointer was last.
// Lets a check read what the user is told and where the keys would go.
using WordLines = std::vector<std::pair<std::string, std::string>>;
WordLines words_of(const App& a) {
  WordLines out;
  auto line = [&out](std::string_view where, std::string_view words) { out.emplace_back(where, words); };
  if (a.signin.login_error) line("sign-in", *a.signin.login_error);
  if (a.signin.toast_slot) line("toast", a.signin.toast_slot->first);
  for (auto [kind, where] : {std::pair{api::Kind::Live, "live"}, std::pair{api::Kind::Movie, "movies"},
                             std::pair{api::Kind::Series, "series"}}) {
    auto it = a.catalog.catalogs.find(kind);
    if (it == a.catalog.catalogs.end()) continue;
    const Catalog& c = it->second;
    if (c.error) line(where, *c.error);
    else if (c.loading) line(where, "loading");
    else line(where, std::to_string(c.items.size()) + " items");
  }
  if (a.save_error) line("save", *a.save_error);
  line("screen", a.watching.watch ? std::string_view("Watching") : screen_title(a.shell.screen));
  // The focused widget by the words drawn inside it, and where it is; no line when nothing has
  // the focus. "ring: hidden" when pointer use hides the focus ring; "focus-layer" while a modal
  // dialog is open.
  if (a.check.check_focus) {
    const Rect& r = *a.check.check_focus;
    std::string inside;
    for (const auto& t : a.check.check_texts) {
      const Vec2 mid{(t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2};
      if (!r.contains(mid)) continue;
      if (!inside.empty()) inside += " | ";
      inside += t.text;
    }
    line("focus", inside);
    char at[96];
    std::snprintf(at, sizeof at, "%.0f,%.0f %.0fx%.0f", r.min.x, r.min.y, r.width(), r.height());
    line("focus-at", at);
    if (kit::rings_hidden()) line("ring", "hidden");
    if (a.check.check_focus_in_modal) line("focus-layer", *a.check.check_focus_in_modal ? "dialog" : "behind the dialog");
  }
  for (const auto& t : a.check.check_texts) line("text", t.text);
  for (const auto& t : a.check.check_texts)
    if (t.stand_in) line("stand-in", t.text);
  // The watching screen's message over a picture that stopped or never came, and the tiles whose
  // player has drawn a picture of its stream, by their titles.
  if (a.watching.watch)
    for (const auto& t : a.watching.watch->tiles) {
      if (t.error) line("watch", t.error->detail.empty() ? t.error->message : t.error->message + " / " + t.error->detail);
      if (t.video && t.video->pictured()) line("picture", t.req.title);
    }
  if (const auto& p = a.check.display_pointer) {
    line("display-pointer", std::to_string(p->first) + "," + std::to_string(p->second));
    line("display-clicks", std::to_string(a.check.display_clicks));
  }
  // How many pictures (logos, posters) are ready to show as textures (the frame log's count).
  line("pictures", std::to_string(a.kit.textures.shown()));
  if (a.kit.tour_step) line("tour", std::to_string(*a.kit.tour_step + 1) + " of " + std::to_string(tour::STEPS));
  // Where the keys go: the focused widget's label ("?" for one without), "focus-label" while its
  // ring shows, "focus-label unseen" while the ring is hidden (after a pointer press).
  if (const ImGuiContext* g = ImGui::GetCurrentContext(); g && g->NavId != 0) {
    auto it = a.kit.access_labels.find(g->NavId);
    const std::string name = it != a.kit.access_labels.end() ? it->second : kit::label_of(g->NavId).value_or("?");
    line(g->NavDisableHighlight ? "focus-label unseen" : "focus-label", name);
  }
  return out;
}

// The words of the check's last frame into $KESTO_CHECK_WORDS, one "where: words" line each.
void write_words(const App& a) {
  auto path = platform::env().get("KESTO_CHECK_WORDS");
  if (!path || path->empty()) return;
  std::FILE* f = std::fopen(path->c_str(), "w");
  if (!f) return;
  for (const auto& [where, words] : words_of(a))
    std::fprintf(f, "%s: %s\n", where.c_str(), words.c_str());
  std::fclose(f);
}

// True when some line of `where` holds `words` (any line of it when `words` is empty).
bool shows(const WordLines& lines, const UntilStep& u) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
    return l.first == u.where && l.second.find(u.words) != std::string::npos;
  });
}

}  // namespace

namespace {

// A hold gives up after its time has passed and it has lasted this many frames a second of it:
// on a loaded machine frames come late, and what the script waits for comes as many frames
// later.
constexpr double HOLD_FRAMES_A_SECOND = 4;

bool held_long(const CheckState& c, double secs, std::chrono::steady_clock::time_point now) {
  return now - c.check_held_since >= std::chrono::duration<double>(secs) &&
         c.check_held_frames >= secs * HOLD_FRAMES_A_SECOND;
}

}  // namespace

// Runs once at the end of every frame; does nothing outside check mode.
void App::handle_screenshot(Gui& gui) {
  if (!check.screenshot) return;
  // The picture asked for in the last frame: it is saved and the window closes, whatever step
  // holds the script.
  for (const Event& e : gui.events) {
    auto* shot = std::get_if<Screenshot>(&e);
    if (!shot) continue;
    uint64_t need = uint64_t(std::max(shot->width, 0)) * uint64_t(std::max(shot->height, 0)) * 4;
    std::optional<std::string> failure;
    if (!shot->rgba || shot->width <= 0 || shot->height <= 0 || shot->rgba->size() < need) {
      failure = "the window's picture is incomplete";
    } else {
      std::error_code ec;
      if (check.screenshot->has_parent_path()) std::filesystem::create_directories(check.screenshot->parent_path(), ec);
      failure = write_image(*check.screenshot, shot->width, shot->height, shot->rgba->data());
    }
    write_words(*this);
    if (failure) {
      std::cerr << "could not save screenshot: " << *failure << "\n";
      // A check must never pass on a missing picture.
      check.screenshot_failed = true;
    }
    gui.close = true;
  }
  if (gui.close) return;
  const auto now = std::chrono::steady_clock::now();
  // A step that waits at this frame first sends what the steps before it still have to send,
  // a frame each, and starts to wait once that has been drawn.
  uint32_t held_input = 0;  // frames of the hold that take such input
  for (const HeldInput& h : check.check_held_input)
    if (h.frame == check.check_frame) held_input = std::max(held_input, h.k);
  if (held_input > 0 && (!check.check_held || check.check_held_frames < held_input)) {
    check.check_held = true;
    check.check_held_since = now;
    gui.check_after(0);
    return;
  }
  // A "wait:idle" step holds the script's clock after its frame's input while work the script
  // depends on is under way (at most a minute); the held frame's input is not replayed. An
  // "until" or "gone" step holds it until the words of a frame drawn since show its words (or no
  // longer do), at most a minute; a step unmet by then fails the run. Meanwhile the window reads
  // the words of every frame it draws. A minute of a loaded machine's frames can be fewer than
  // the program needs: a hold lasts as many frames too (HOLD_FRAMES_A_SECOND).
  if (const auto waits = std::count(check.check_waits.begin(), check.check_waits.end(), check.check_frame); waits > 0) {
    // The frame of the step's input was not drawn yet: its words count from the next call on.
    const bool drawn = check.check_held && check.check_held_frames > held_input;
    if (!check.check_held) check.check_held_since = now;
    std::vector<const UntilStep*> unmet;
    long untils = 0;  // the frame's "until" and "gone" steps; any other wait of it is a "wait:idle"
    for (const UntilStep& u : check.check_untils) {
      if (u.frame != check.check_frame) continue;
      ++untils;
      if (!drawn || shows(words_of(*this), u) == u.gone) unmet.push_back(&u);
    }
    const bool busy = waits > untils && check_busy();
    if ((busy || !unmet.empty()) && !held_long(check, 60, now)) {
      check.check_held = true;
      gui.check_after(0.05);
      return;
    }
    if (busy) std::cerr << "check: still busy after a minute of waiting at frame " << check.check_frame << "\n";
    for (const UntilStep* u : unmet) {
      std::cerr << "check: after a minute at frame " << check.check_frame << ", " << u->where << " \"" << u->words
                << "\" " << (u->gone ? "still shows" : "never showed") << "\n";
      check.screenshot_failed = true;
    }
  }
  // A "rest:SECONDS" step holds the script's clock after its frame's input and stops asking for
  // frames: for that long the program draws only the frames it asks for itself (the frame log
  // counts them).
  for (const auto& [frame, secs] : check.check_rests) {
    if (frame != check.check_frame) continue;
    if (!check.check_held) check.check_held_since = now;
    const double left = secs - std::chrono::duration<double>(now - check.check_held_since).count();
    if (left > 0) {
      check.check_held = true;
      gui.check_after(left);
      return;
    }
  }
  // A "settle:[SECONDS]" step holds the script's clock after its frame's input until the program
  // has drawn no change and asked for no frame of its own for a moment (QUIET seconds) and no
  // work the script depends on is under way: the picture is the one it keeps. At most SECONDS
  // (10 by default), and as many frames as the other holds.
  for (const auto& [frame, most] : check.check_settles) {
    if (frame != check.check_frame) continue;
    constexpr double QUIET = 0.3;
    if (!check.check_held) check.check_held_since = now;
    const bool too_long = check.check_held && held_long(check, most, now);
    if ((gui.quiet_for < QUIET || check_busy()) && !too_long) {
      check.check_held = true;
      gui.check_after(0.05);
      return;
    }
    if (too_long) std::cerr << "check: still not settled after " << most << " s at frame " << check.check_frame << "\n";
  }
  check.check_held = false;
  check.check_held_frames = 0;
  check.check_frame += 1;
  gui.check_after(0);
  if (check.check_frame == check.check_frames) gui.screenshot = true;
  if (check.check_frame > uint64_t(check.check_frames) + 480) {
    // A picture was asked for and never came: the check has nothing to show for itself.
    if (check.check_frames > 0) {
      std::cerr << "could not save screenshot: the window's picture never arrived\n";
      check.screenshot_failed = true;
    }
    gui.close = true;
  }
}

double App::thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void App::note_frame(int64_t redrawn) {
  // The players' new pictures of this frame, taken every frame so that the count starts afresh.
  const uint32_t pictures = mpv::take_pictures_drawn();
  if (!check.frame_log) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::fprintf(check.frame_log.get(), "%.3f %.3f %zu %u %lld %u\n", std::chrono::duration<double, std::milli>(now).count(),
               check.frame_note.first, kit.textures.shown(), check.frame_note.second, static_cast<long long>(redrawn),
               pictures);
  std::fflush(check.frame_log.get());
}

}  // namespace tulvitv::app
