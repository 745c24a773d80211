#pragma once
// A headless ImGui context with the program's real fonts: enough to measure text and to record
// what the painters put into a draw list, with no window.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/home/fonts.hpp"
#include "app/home/theme.hpp"

namespace tulvitv::testing {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1360, 820);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    auto defs = app::home::FontDefinitions::toolkit_default();
    app::home::register_fonts(defs);
    app::home::install_fonts(std::move(defs));
    app::home::prepare_fonts();
    reset_layout();
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    reset_layout();
  }
  static void reset_layout() {
    app::home::TEXT_SIZE = 1.0f;
    app::home::PHONE = false;
    app::home::SIDEWAYS = false;
    app::home::CURRENT = 0;
  }
  // Opens a frame with one full-screen window whose draw list the test paints into.
  ImDrawList* begin_frame() {
    app::home::prepare_fonts();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration);
    return ImGui::GetWindowDrawList();
  }
  void end_frame() {
    ImGui::End();
    ImGui::EndFrame();
  }

  ImGuiContext* ctx_ = nullptr;
};

}  // namespace tulvitv::testing
