// One frame of the App & Updates panel with the open-source licences shown (the whole document
// laid out as focusable blocks), with the page scrolled to a different place every frame, as
// while scrolling through the licences. Goal: under 4 ms a frame.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app_fixture.hpp"

namespace look = tulvitv::app::look;

namespace {

void BM_UpdatesPanelWithLicences(benchmark::State& state) {
  tulvitv::bench::BenchGui gui_context;
  ImGuiIO& io = ImGui::GetIO();
  tulvitv::apppages::UpdatesPanel panel;
  tulvitv::app::Gui gui;
  float scroll = 0, content_h = 0;
  int frame = 0;
  auto run = [&] {
    look::prepare_fonts();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    // The first frame shows the licences as a click on the toggle would.
    if (frame++ == 0) ImGui::GetStateStorage()->SetBool(ImHashStr("licences-shown", 0, ImHashStr("panel", 0, ImGui::GetID("##updates-panel"))), true);
    ImGui::SetScrollY(scroll);
    panel.ui(gui);
    content_h = ImGui::GetScrollMaxY();
    scroll = scroll + 400 > content_h ? 0 : scroll + 400;
    ImGui::End();
    ImGui::Render();
  };
  for (int i = 0; i < 3; ++i) run();
  for (auto _ : state) run();
  // The page's scrollable height: tens of thousands of points once the whole document is laid out.
  state.counters["content_h"] = content_h;
}
BENCHMARK(BM_UpdatesPanelWithLicences)->Unit(benchmark::kMillisecond);

}  // namespace
