#pragma once

#include <string>
#include <vector>

class QWidget;

namespace qx5::test {

/// The captions of labels, buttons, check boxes and group boxes shown in `window` that their widget shows only in
/// part, each with the class of its widget: "QCheckBox: Use passive mode".
std::vector<std::string> CutCaptions(const QWidget& window);

/// The captions shown in `window` that the catalogues still translate: texts left in English after a change to
/// another language.
std::vector<std::string> UntranslatedCaptions(const QWidget& window);

} // namespace qx5::test
