#pragma once

#include "script/host/library.h"

// The sections of the standard library, in the order in which they are added.

namespace qx5::script {

void AddBasics(Library& library);
void AddStringRoutines(Library& library);
void AddNumberRoutines(Library& library);
void AddDateRoutines(Library& library);
void AddFileRoutines(Library& library);
void AddStreamClasses(Library& library);
void AddStringListClasses(Library& library);

} // namespace qx5::script
