// The layout helpers in headless frames: the TV layout's Back, text fields that keep Left and
// Right, and lists that keep the focused row in view.
#include "apppages_ui/fixture.hpp"

#include "app/apppages_ui/layout.hpp"
#include "app/kit/focus.hpp"

using namespace tulvitv;
using app::Key;
using tulvitv::testing::Headless;

namespace {

struct Form {
  char text[32] = "abcd";
  ImGuiID field = 0, next = 0;
  void operator()() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::InputText("##field", text, sizeof text);
    field = ImGui::GetItemID();
    app::focus::item();
    apppages::tv_text();
    ImGui::Button("Next");
    next = ImGui::GetItemID();
    app::focus::item();
    ImGui::End();
  }
};

int cursor(ImGuiID id) {
  const ImGuiInputTextState& s = GImGui->InputTextState;
  return s.ID == id ? s.Stb.cursor : -1;
}

}  // namespace

TEST_F(Headless, TvTextKeepsLeftAndRightOnTheFieldAndDownMovesOn) {
  tv(true);
  Form form;
  frame(std::ref(form));
  app::kit::give_focus(form.field, ImGui::FindWindowByName("form"));
  for (int i = 0; i < 3; ++i) frame(std::ref(form));
  // Left and Right on the focused field keep the focus there.
  tap(std::ref(form), Key::ArrowRight);
  EXPECT_EQ(GImGui->NavId, form.field);
  // OK starts the typing.
  tap(std::ref(form), Key::Enter);
  frame(std::ref(form));
  ASSERT_EQ(GImGui->ActiveId, form.field);
  tap(std::ref(form), Key::ArrowLeft);
  tap(std::ref(form), Key::ArrowLeft);
  const int after_left = cursor(form.field);
  tap(std::ref(form), Key::ArrowRight);
  EXPECT_EQ(GImGui->NavId, form.field);
  EXPECT_EQ(GImGui->ActiveId, form.field);
  EXPECT_EQ(cursor(form.field), after_left + 1);
  EXPECT_LT(after_left, 4);

  tap(std::ref(form), Key::ArrowDown);
  for (int i = 0; i < 2; ++i) frame(std::ref(form));
  EXPECT_EQ(GImGui->NavId, form.next);
  EXPECT_NE(GImGui->ActiveId, form.field);
  EXPECT_STREQ(form.text, "abcd");  // arrows typed nothing
}

TEST_F(Headless, TvTextDoesNothingOutsideTheTvLayout) {
  Form form;
  frame(std::ref(form));
  app::kit::give_focus(form.field, ImGui::FindWindowByName("form"));
  for (int i = 0; i < 3; ++i) frame(std::ref(form));
  EXPECT_EQ(GImGui->NavId, form.field);
  EXPECT_NE(GImGui->ActiveId, form.field);
  // Down leaves the field for the button below it, as everywhere outside the TV layout.
  tap(std::ref(form), Key::ArrowDown);
  frame(std::ref(form));
  EXPECT_EQ(GImGui->NavId, form.next);
}

TEST_F(Headless, TvBackTakesEscapeOnlyInTheTvLayout) {
  for (bool on : {false, true}) {
    tv(on);
    bool back = false, seen_after = false;
    auto body = [&] {
      back = apppages::tv_back();
      seen_after = app::kit::key_pressed(Key::Escape, false);
    };
    frame(body, {Key::Escape});
    EXPECT_EQ(back, on);
    EXPECT_EQ(seen_after, !on);  // taken: nobody later in the frame sees it
    frame(body);
    EXPECT_FALSE(back);
  }
}

TEST_F(Headless, FollowFocusKeepsTheFocusedRowOfItsOwnListInView) {
  constexpr float ROW = 30, VIEW = 400;
  ImGuiID rows[40] = {}, other[5] = {};
  float scroll = 0, other_scroll = 0;
  ImVec2 view_min, view_max;
  ImGuiID list_id = 0;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 600));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("list", ImVec2(300, VIEW));
    for (int i = 0; i < 40; ++i) {
      ImGui::PushID(i);
      ImGui::Button("row", ImVec2(280, ROW));
      rows[i] = ImGui::GetItemID();
      app::focus::item();
      ImGui::PopID();
    }
    apppages::follow_focus();
    list_id = ImGui::GetCurrentWindow()->ID;
    scroll = ImGui::GetScrollY();
    view_min = ImGui::GetWindowPos();
    view_max = ImVec2(view_min.x + 300, view_min.y + VIEW);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("other", ImVec2(300, VIEW));
    for (int i = 0; i < 5; ++i) {
      ImGui::PushID(i);
      ImGui::Button("row", ImVec2(280, ROW));
      other[i] = ImGui::GetItemID();
      app::focus::item();
      ImGui::PopID();
    }
    apppages::follow_focus();
    other_scroll = ImGui::GetScrollY();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::End();
  };
  frame(body);
  // A row of the other list: neither list moves.
  ASSERT_TRUE(app::focus::give(other[4]));
  for (int i = 0; i < 3; ++i) frame(body);
  EXPECT_EQ(scroll, 0);
  EXPECT_EQ(other_scroll, 0);

  // Row 30 lies below the list's view: it is laid out, not drawn.
  app::kit::give_focus(rows[30], ImGui::FindWindowByID(list_id));
  for (int i = 0; i < 3; ++i) frame(body);
  auto r = app::focus::where(rows[30]);
  ASSERT_TRUE(r);
  // Just far enough: the row's bottom with 120 points below it meets the list's bottom edge.
  EXPECT_NEAR(r->second.y + apppages::FOLLOW_MARGIN, view_max.y, 2.0f);
  EXPECT_GT(scroll, 0);

  // Back up to row 12: the row with 120 points above it meets the top edge.
  app::kit::give_focus(rows[12], ImGui::FindWindowByID(list_id));
  for (int i = 0; i < 3; ++i) frame(body);
  r = app::focus::where(rows[12]);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->first.y - apppages::FOLLOW_MARGIN, view_min.y, 2.0f);
  // A row already in view with its margins moves nothing.
  const float kept = scroll;
  app::kit::give_focus(rows[16], ImGui::FindWindowByID(list_id));
  for (int i = 0; i < 3; ++i) frame(body);
  EXPECT_EQ(scroll, kept);
}
