#pragma once
// A headless ImGui context with the program's real fonts: enough to measure text and to record
// what the painters put into a draw list, with no window.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"

namespace tulvitv::testing {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1360, 820);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    auto defs = app::look::FontDefinitions::toolkit_default();
    app::look::register_fonts(defs);
    app::look::install_fonts(std::move(defs));
    app::look::prepare_fonts();
    reset_layout();
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    reset_layout();
  }
  static void reset_layout() {
    app::look::TEXT_SIZE = 1.0f;
    app::look::PHONE = false;
    app::look::SIDEWAYS = false;
    app::look::CURRENT = 0;
  }
  // Opens a frame with one full-screen window whose draw list the test paints into.
  ImDrawList* begin_frame() {
    app::look::prepare_fonts();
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
