#pragma once

class QToolBar;

namespace qx5 {

/// Keeps every command of the tool bar in sight: its buttons show their texts beside the icons while that fits,
/// below them when only that fits, and the icons alone, with the texts as tips, when nothing else does. The bar
/// keeps this up as it is resized and as its commands come and go or change their texts.
void KeepToolBarInSight(QToolBar& bar);

} // namespace qx5
