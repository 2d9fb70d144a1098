#pragma once

#include "definitions/compiler.h"
#include "edi/model/data_message.h"

namespace qx5::definitions {

// The entries that are the same for every syntax.

void CompileFile(const SourceLine& entry, const Compiler& compiler);
void CompileCodeLists(const SourceLine& entry, const Compiler& compiler);
/// A structure whose model's block is text, which the entry holds.
void CompileStructure(const SourceLine& entry, const Compiler& compiler);
/// A subset or a converter: another structure with changes.
void CompileDerived(const SourceLine& entry, const Compiler& compiler);

// What the readers of the syntaxes share.

/// Writes a file such as "$DICT$\Edifact.S3", and makes its folder.
void WriteDefinitionFile(std::string_view storedPath, BytesView contents);
/// Writes the structure file that the entry's second word names, with its options type=, description= and header=.
void WriteStructureFile(TDataMessage& message, const SourceLine& entry, bool subSetInfo = false);

/// The line's word "M", "C" or "N".
TNodeStatus StatusAt(const SourceLine& line, std::size_t index);
/// What the options type=, digits=, date=, time=, datetime= and constant= say of a field.
TFieldTypeInfo TypeInfoOf(const SourceLine& line);

} // namespace qx5::definitions
