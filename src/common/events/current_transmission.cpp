/*
 * Answers a handler's questions from the event's context, preferring what belongs to the current
 * file or receipt over the connected partner's settings.
 */
#include "common/events/current_transmission.h"

namespace qx5 {

const Path& CurrentTransmission::GetDirectoryOut() const {
    return context_.outFolder.empty() ? Connection().params.partner.outDir : context_.outFolder;
}

std::string CurrentTransmission::GetSpecFunc(std::string_view name) const {
    // The file's partner is searched first; an entry found there wins even if its value is empty.
    for (const auto* functions : {&CurrentFileInfo().specialFunctions, &Connection().params.partner.specialFunctions})
        if (const auto found = functions->find(name); found != functions->end())
            return found->second;
    return {};
}

int CurrentTransmission::GetUserTag() const {
    const ModuleData* data = OwnData();
    return data ? data->tag : 0;
}

void CurrentTransmission::SetUserTag(int tag) {
    if (ModuleData* data = OwnData())
        data->tag = tag;
}

void CurrentTransmission::SetUserObject(std::any object) {
    if (ModuleData* data = OwnData())
        data->object = std::move(object);
}

CurrentTransmission::ModuleData* CurrentTransmission::OwnData() const {
    // Indexing creates the module's entry on first use, with tag 0 and no object, even for a mere
    // read.
    return context_.connection ? &context_.connection->moduleData[context_.module] : nullptr;
}

} // namespace qx5
