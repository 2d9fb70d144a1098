/*
 * Works out the opening geometry and limits later moves by integer arithmetic alone, keeping no
 * state between calls.
 */
#include "gui/main/window_placement.h"

#include <algorithm>

namespace qx5 {

ScreenRect InitialPlacement(const StoredPlacement& stored, const ScreenRect& desktop) {
    const bool placed = stored.top >= 0 || stored.left >= 0;
    // A window never placed gets 1632 by 918 on a 1920 by 1080 desktop, at left 144 and top 81,
    // unless the stored size is larger.
    const int width = std::max(placed ? 640 : desktop.width * 85 / 100, stored.width);
    const int height = std::max(placed ? 480 : desktop.height * 85 / 100, stored.height);
    const int top = stored.top < 0 ? (desktop.height - height) / 2 : stored.top;
    const int left = stored.left < 0 ? (desktop.width - width) / 2 : stored.left;
    return {left, top, width, height};
}

ScreenRect KeepOnDesktop(int left, int top, int width, int height, const ScreenRect& desktop) {
    // The outer max wins for a window larger than the desktop, so its top left corner stays at 0.
    return {std::max(0, std::min(left, desktop.width - width)), std::max(0, std::min(top, desktop.height - height)),
            width, height};
}

} // namespace qx5
