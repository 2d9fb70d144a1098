/*
 * Reads the print, send and copy settings of a message type from its section, with defaults that
 * print one copy and send nothing.
 */
#include "edi/messages/message_type.h"

#include "common/settings/settings.h"
#include "platform/format.h"

namespace qx5 {

TMessageAutoProcessOptions ReadAutoProcOptions(std::string_view section) {
    return {Settings().GetGlobalDef(Format("EDI|%s|Print", section), true),
            Settings().GetGlobalDef(Format("EDI|%s|Send", section), false)};
}

int ReadPrintCopies(std::string_view section) {
    return Settings().GetGlobalDef(Format("EDI|%s|Copies", section), 1);
}

} // namespace qx5
