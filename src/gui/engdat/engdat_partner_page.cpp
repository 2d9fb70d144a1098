// The ENGDAT page of the OFTP partner form, on the partner's stored settings.
#include "gui/engdat/engdat_partner_page.h"

#include "engdat/engdat_manager.h"
#include "engdat/register_engdat.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/partner_widgets/engdat_partner_page.h"
#include "gui/widgets/qt_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

class StoredEngdatPage final : public EngdatPartnerPage {
public:
    StoredEngdatPage() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&frame_);
        frame_.InitFrame(true);
    }
    ~StoredEngdatPage() override { frame_.SetEngDatSet(nullptr); }

    void Load(const std::string& keyCode, char version) override {
        TEngdatManager* manager = EngDatManager();
        frame_.SetEngDatSet(nullptr);
        set_.reset();
        setEnabled(manager != nullptr);
        if (!manager)
            return;
        // A flag that names no version reads as no ENGDAT, and is stored again as it was unless the version is changed.
        storedFlag_ = version;
        loaded_ = getEngDatVersionType(version);
        if (loaded_ == TEngDatVersion::VUnknown)
            loaded_ = TEngDatVersion::EngDatNotActive;
        set_ = manager->CreateEngDatSet(keyCode, loaded_);
        frame_.SetEngDatSet(set_.get());
    }

    char Save(const std::string& keyCode) override {
        TEngdatManager* manager = EngDatManager();
        if (!manager || !set_)
            return storedFlag_;
        const auto version = static_cast<TEngDatVersion>(frame_.ComboBox_EngDatVersion->currentIndex());
        if (keyCode != set_->Key()) {
            // A copy of the partner: the same settings under its own key.
            copy_ = manager->CreateEngDatSet(keyCode, version);
            frame_.ReplaceEngDatSet(copy_.get());
        }
        frame_.SaveData();
        manager->SaveData();
        return version == loaded_ ? storedFlag_ : VersionDigit(version);
    }

private:
    TfrEngdatEdit frame_;
    std::unique_ptr<TEngDatSet> set_;
    std::unique_ptr<TEngDatSet> copy_;
    char storedFlag_ = '0';
    TEngDatVersion loaded_ = TEngDatVersion::EngDatNotActive;
};

} // namespace

void RegisterEngdatPartnerPage() {
    EngdatPartnerPages() = [] { return std::make_unique<StoredEngdatPage>(); };
}

} // namespace qx5
