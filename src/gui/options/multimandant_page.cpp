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
        auto* label = new QLabel(Q(Tr("The Multimandant settings have been moved to \"Settings / OFTP / Station "
                                      "information\"")));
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
