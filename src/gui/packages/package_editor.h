#pragma once

#include "packages/package.h"

class QWidget;

namespace qx5 {

/// Edits a package in place: its header, its elements and their fields.
class TfmPackageEdit {
public:
    /// `package` when saved, none when cancelled; either way the object holds what was edited.
    static TPackage* Execute(TPackage& package, QWidget* parent);
    /// A new package named "New package", when it is saved.
    static std::unique_ptr<TPackage> ExecuteNew(QWidget* parent);
};

/// Asks for a field's new value by its type; true when it changed.
bool ChangeFieldValueDialog(TElementField& field, QWidget* parent);
/// Asks for a field's new value in the way that suits the element's kind; true when it changed.
bool ChangeElementValueDialog(TPackageElement& element, int fieldIndex, QWidget* parent);
/// Gives a conversion element what its converter needs: for the source's structure and, for a flat-file target, the
/// definition that the target extends, a dependency on the stored package that delivers it, or else the definition
/// itself from the definitions folder. What is in neither place is logged as a warning.
void RebuildConversionSubElements(TPackageElement& conversion, const Path& converterFile);

} // namespace qx5
