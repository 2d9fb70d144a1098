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

} // namespace qx5
