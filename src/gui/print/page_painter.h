#pragma once

#include "common/printing/text_printer.h"

class QPagedPaintDevice;

namespace qx5 {

/// Draws the job's lines, with their markup, on as many whole sheets as they need. False when the device fails.
bool PaintPages(QPagedPaintDevice& device, const PrintJob& job);

} // namespace qx5
