#include "gui/register_gui.h"

#include "gui/options/general_page.h"

namespace qx5 {

void RegisterOptionSheets(OptionSheets& sheets) {
    sheets.Add(GeneralOptionSheet());
}

} // namespace qx5
