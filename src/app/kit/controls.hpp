#pragma once
// The widget kit every screen draws with: buttons with a visible focus state, category rows,
// progress bars, tags, page scrolling and the guide's time helpers. Keyboard focus and ring state
// come from app/kit/widgets.hpp.
#include "app/look/programmes.hpp"
#include "app/kit/outside.hpp"
#include "app/kit/widgets.hpp"

namespace tulvitv::app::kit {

// The toolkit's answer for one widget.
struct Response {
  ImGuiID id = 0;
  ImVec2 min{0, 0}, max{0, 0};
  bool hovered = false;
  bool focused = false;       // holds keyboard focus (whether or not the ring shows)
  bool clicked = false;       // primary click, or OK / Space while focused
  bool pressed = false;       // the primary pointer button is down on it
  bool secondary = false;     // a right-click on it this frame
  bool long_touch = false;    // a touch held 0.5 s on it (once per press)
  bool drag_started = false;
  bool dragged = false;
  bool visible = true;        // not clipped away
  ImGuiWindow* window = nullptr;

  // Keyboard focus with its ring showing.
  bool ring() const;
  // Hovered or showing keyboard focus.
  bool lit() const { return hovered || ring(); }
  ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// Allocates `size` at the cursor (or senses a given rectangle) under `id`, sensing clicks,
// focus, right-clicks, long touches and drags. Every kit widget is made with it.
Response sense(ImGuiID id, ImVec2 size);
Response sense_rect(ImGuiID id, ImVec2 min, ImVec2 max, bool layout);

// The kit's fixed colours of five icons on non-primary and icon buttons, and the red record dot.
std::optional<look::Color> fixed_icon_colour(uint8_t icon);
inline constexpr look::Color RECORD_RED{229, 33, 46, 255};
inline constexpr look::Color STAR_YELLOW{255, 210, 63, 255};

// Geometry of `button_k`, decided before drawing.
struct ButtonLayout {
  float w = 0, h = 0;
  std::optional<float> icon_x;  // icon centre from the left edge
  float label_x = 0;            // label start from the left edge
};
ButtonLayout button_layout(std::string_view label, uint8_t icon, float min_width, float scale);

look::Font button_font();
// `label` is the program's own, read as a toolkit label: its id, and "##" starting a part that only
// tells buttons apart. Outside text goes to `button_id` with its `kit::outside` id and words.
Response button_k(std::string_view label, uint8_t icon, bool primary, float min_width, float scale);
// The same under a given id (rows whose id must be known before they are drawn, outside text),
// with `label` drawn as it stands.
Response button_id(ImGuiID id, std::string_view label, uint8_t icon, bool primary, float min_width,
                   float scale);
inline Response button(std::string_view label, uint8_t icon, bool primary, float min_width) {
  return button_k(label, icon, primary, min_width, 1.0f);
}
// A square icon button; while lit its label goes into `caption`.
Response icon_button_k(uint8_t icon, std::string_view label, std::optional<std::string>& caption,
                       float scale);
inline Response icon_button(uint8_t icon, std::string_view label, std::optional<std::string>& caption) {
  return icon_button_k(icon, label, caption, 1.0f);
}

// The label of a category row split into its icon prefixes.
struct RowLabel {
  bool star = false, play = false;
  std::string_view rest;
};
RowLabel row_label(std::string_view label);
// A row of the program's own list, its id made from `label` as a toolkit label.
Response category_row(std::string_view label, bool selected, bool locked);
// A row under a given id, `label` drawn as it stands: a provider's category, with the id and words
// of `kit::outside`.
Response category_row(ImGuiID id, std::string_view label, bool selected, bool locked);

// Page up and page down over equal rows: (new focused row, new scroll offset).
std::pair<std::optional<size_t>, float> page_scroll(std::optional<size_t> focus, size_t page,
                                                    size_t rows, bool down, float offset,
                                                    float row_h, float view_h);

void progress_bar(ImDrawList* painter, ImVec2 min, ImVec2 max, float fraction);
// The slanted tag; its rectangle.
std::pair<ImVec2, ImVec2> bug(ImDrawList* painter, ImVec2 at, std::string_view label,
                              look::Color fill, look::Color text_colour);
float kids_mark(ImDrawList* painter, float x, float cy);

// The standard panel frame.
struct FrameLook {
  look::Color fill;
  float margin = 14, rounding = 4, stroke_w = 1;
  look::Color stroke;
};
FrameLook frame();
float row_h();
float touch_h();
bool entered(std::string_view key);

enum class BackTo : uint8_t { Yes, No };
std::optional<BackTo> back_to_box(ImVec2 fmin, ImVec2 fmax, ImVec2 bmin, ImVec2 bmax,
                                  std::optional<std::pair<ImVec2, ImVec2>> other);

// Scroll offset that shows the whole row [top, top + h) in a view of `view_h`.
float scroll_to_show(float offset, float top, float h, float view_h);
// An outline whose stroke of `width` points lies inside the rectangle.
void inner_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 col, float rounding, float width);

// The rows [first, last) of pitch `pitch` that a view at `offset` of height `view_h` shows.
std::pair<size_t, size_t> visible_rows(float offset, float view_h, float pitch, size_t rows);

}  // namespace tulvitv::app::kit
