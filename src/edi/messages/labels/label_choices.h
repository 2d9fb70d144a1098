#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qx5 {

class TVDA4902;

/// A node of the tree in which the operator picks the labels to print: transports, delivery notes, load units and,
/// on the fourth level, the labels themselves.
struct LabelChoice {
    std::string text;
    int image = 0;
    bool bold = false;
    bool checked = true;
    TVDA4902* label = nullptr;
    LabelChoice* parent = nullptr;
    std::vector<std::unique_ptr<LabelChoice>> children;

    LabelChoice& AddChild(std::string childText, int childImage, bool isBold = false) {
        auto child = std::make_unique<LabelChoice>();
        child->text = std::move(childText);
        child->image = childImage;
        child->bold = isBold;
        child->parent = this;
        return *children.emplace_back(std::move(child));
    }

    /// 0 for a transport.
    int Level() const {
        int level = -1;
        for (const LabelChoice* node = parent; node; node = node->parent)
            ++level;
        return level;
    }
};

} // namespace qx5
