#pragma once

// Where the main window opens and how far it may move, decided without widgets from the stored placement and the
// desktop that the screen offers.

namespace qx5 {

/// A rectangle in desktop pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

/// The window's placement as the settings keep it; a top and left of -1 mean that it was never placed.
struct StoredPlacement {
    int top = -1;
    int left = -1;
    int width = 0;
    int height = 0;
};

/// The window's first geometry: where it was, at least 640 by 480; before it was ever placed, most of the desktop,
/// centred, so that no page needs scrolling there. The window keeps it on the desktop with `KeepOnDesktop` once it
/// has taken its size.
ScreenRect InitialPlacement(const StoredPlacement& stored, const ScreenRect& desktop);

/// The window moved to `left` and `top`, but no further than keeps it whole on the desktop.
ScreenRect KeepOnDesktop(int left, int top, int width, int height, const ScreenRect& desktop);

} // namespace qx5
