// The default skin's colours as 0xRRGGBB. skingen draws the skin pictures with them, and the
// program gives the windows Qt draws itself (message boxes, menus, file dialogs, tooltips, the
// About box) the same colours, so a plain window looks like the skinned ones beside it.
#pragma once

#include <cstdint>

namespace brindle::skincolour {

// The window's background runs from top to bottom; its edge is the border.
constexpr uint32_t kWindowTop = 0x1a1d23;
constexpr uint32_t kWindowBottom = 0x0e1013;
constexpr uint32_t kBorder = 0x30353e;
// Panels behind groups of controls.
constexpr uint32_t kCard = 0x171a1f;
constexpr uint32_t kCardBorder = 0x272b33;
// Recessed wells under edits, lists and combo boxes.
constexpr uint32_t kWell = 0x0f1114;
constexpr uint32_t kWellBorder = 0x2a2e36;
// Text buttons ("pills"): face from top to bottom, edge; hover.
constexpr uint32_t kButtonTop = 0x2e323a;
constexpr uint32_t kButtonBottom = 0x25282f;
constexpr uint32_t kButtonEdge = 0x3c414b;
constexpr uint32_t kButtonHoverTop = 0x3a3f49;
constexpr uint32_t kButtonHoverBottom = 0x30343d;
// A selected toggle: a dark amber face.
constexpr uint32_t kSelectedFace = 0x3a2c18;
// Disabled buttons.
constexpr uint32_t kDisabledFace = 0x1e2025;
constexpr uint32_t kDisabledEdge = 0x2a2d33;
// Text: normal, secondary, and on the accent colour.
constexpr uint32_t kLegend = 0xe8eaed;
constexpr uint32_t kLegendDim = 0x707680;
constexpr uint32_t kOnAccent = 0x2a1a05;
// The amber accent: hover edges, selection, links.
constexpr uint32_t kAccent = 0xf2a33a;
constexpr uint32_t kAccentDeep = 0x9a5c12;

} // namespace brindle::skincolour
