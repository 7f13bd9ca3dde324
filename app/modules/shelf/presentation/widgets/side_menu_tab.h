#pragma once

namespace lumaret {

// The side menu's tabs, in this order.
enum class SideMenuTab { bookmarks, notes, highlights, sound };

} // namespace lumaret
