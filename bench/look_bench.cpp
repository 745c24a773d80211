// Costs of the drawing kit: fitting a label (every visible row, every frame) and baking a new
// text size (a whole atlas rebuild, between two frames).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"

namespace look = tulvitv::app::look;

namespace {

struct Context {
  explicit Context(bool fallbacks) {
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(1360, 820);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    auto defs = look::FontDefinitions::toolkit_default();
    if (fallbacks) look::add_fallback_fonts(defs, look::FALLBACK_FONT_PATHS);
    look::register_fonts(defs);
    look::install_fonts(std::move(defs));
    look::prepare_fonts();
  }
  ~Context() { ImGui::DestroyContext(ctx); }
  ImGuiContext* ctx;
};

void BM_FitLongTitle(benchmark::State& state) {
  Context c(false);
  const std::string title = "The Grand Final Live From The National Stadium With Extra Coverage";
  const look::Font f = look::med(17);
  for (auto _ : state) benchmark::DoNotOptimize(look::fit(title, f, 220));
}
BENCHMARK(BM_FitLongTitle);

void BM_FitThatFits(benchmark::State& state) {
  Context c(false);
  const look::Font f = look::med(17);
  for (auto _ : state) benchmark::DoNotOptimize(look::fit("BBC One HD", f, 220));
}
BENCHMARK(BM_FitThatFits);

// A guide title of a million nested bold tags (7 MB of markup, kept as text), fitted to a cell:
// only the part that can show is measured, so it costs what a short title does, not the size of
// the text (and never one measure of the whole per character dropped).
void BM_FitHugeText(benchmark::State& state) {
  Context c(false);
  std::string title;
  for (int k = 0; k < 1'000'000; ++k) title += "<b>";
  title += "Nested";
  for (int k = 0; k < 1'000'000; ++k) title += "</b>";
  const look::Font f = look::med(17);
  for (auto _ : state) benchmark::DoNotOptimize(look::fit(title, f, 220));
}
BENCHMARK(BM_FitHugeText);

// Bakes one new size into an atlas that already holds the start-up faces and `range(0)` more.
void BM_BakeNewSize(benchmark::State& state) {
  Context c(true);
  for (int i = 0; i < state.range(0); ++i) look::face(look::Font{20.0f + i, look::Family::Semi});
  float size = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(look::face(look::Font{size, look::Family::Cond}));
    state.PauseTiming();
    // Forget the new face again so that every round adds one to an atlas of the same size.
    look::install_fonts(look::installed_fonts());
    for (int i = 0; i < state.range(0); ++i) look::face(look::Font{20.0f + i, look::Family::Semi});
    look::prepare_fonts();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BakeNewSize)->Arg(0)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_DrawEveryIcon(benchmark::State& state) {
  Context c(false);
  for (auto _ : state) {
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (size_t i = 0; i < look::ICON_COUNT; ++i)
      look::icon(dl, ImVec2(20.0f + 20 * i, 40), static_cast<look::Icon>(i), IM_COL32_WHITE);
    ImGui::EndFrame();
  }
}
BENCHMARK(BM_DrawEveryIcon);

}  // namespace
