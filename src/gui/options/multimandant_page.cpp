// The page that says where the station settings went.
#include "gui/options/more_pages.h"

#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "platform/format.h"
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

class MultimandantPage final : public OptionPage {
public:
    MultimandantPage() {
        // The way is named by the tree's own captions, so that it reads as the operator sees it.
        auto* label =
            new QLabel(Q(Format(Tr("The Multimandant settings have been moved to \"%s\""),
                                Tr("Settings") + " / " + Tr("OFTP/OFTP2") + " / " + Tr("Station information"))));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }
};

} // namespace

OptionSheet MultimandantOptionSheet() {
    return {.id = "Multimandant",
            .parentId = "OFTP",
            .caption = [] { return Tr("Multimandant"); },
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<MultimandantPage>(); }};
}

} // namespace qx5
