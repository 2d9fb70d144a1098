#include "gui/options/option_page.h"

#include "common/settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>

namespace qx5 {

OptionPage::OptionPage(QWidget* parent) : QWidget(parent) {}

OptionPage::~OptionPage() {
    if (toolBar_)
        for (auto it = toolActions_.rbegin(); it != toolActions_.rend(); ++it)
            if (*it)
                toolBar_->removeAction(*it);
}

void OptionPage::SetModified(bool modified) {
    if (loading_ || modified == modified_)
        return;
    modified_ = modified;
    if (onModified)
        onModified(modified_);
}

void OptionPage::LoadOptions() {
    loading_ = true;
    for (const Binding& binding : bindings_)
        binding.load();
    Loaded();
    loading_ = false;
    SetModified(false);
}

void OptionPage::SaveOptions() {
    std::vector<SettingChange> changes;
    for (const Binding& binding : bindings_)
        binding.save(changes);
    Saving(changes);
    Settings().Write(std::move(changes));
    Saved();
    SetModified(false);
}

void OptionPage::Bind(QCheckBox& box, const Setting<bool>& setting) {
    connect(&box, &QCheckBox::toggled, this, [this] { Changed(); });
    Bind({.load = [&box, setting] { box.setChecked(Settings().Get(setting)); },
          .save = [&box,
                   setting](auto& changes) { changes.push_back(TSettingsManager::Change(setting, box.isChecked())); }});
}

void OptionPage::Bind(QLineEdit& edit, const Setting<std::string>& setting) {
    connect(&edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    Bind({.load = [&edit, setting] { edit.setText(QString::fromStdString(Settings().Get(setting))); },
          .save =
              [&edit, setting](auto& changes) {
                  changes.push_back(TSettingsManager::Change(setting, edit.text().toStdString()));
              }});
}

void OptionPage::Bind(QSpinBox& box, const Setting<int>& setting) {
    connect(&box, &QSpinBox::valueChanged, this, [this] { Changed(); });
    Bind({.load = [&box, setting] { box.setValue(Settings().Get(setting)); },
          .save = [&box,
                   setting](auto& changes) { changes.push_back(TSettingsManager::Change(setting, box.value())); }});
}

void OptionPage::Bind(QComboBox& box, const Setting<int>& setting) {
    connect(&box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    Bind({.load = [&box, setting] { box.setCurrentIndex(Settings().Get(setting)); },
          .save = [&box, setting](
                      auto& changes) { changes.push_back(TSettingsManager::Change(setting, box.currentIndex())); }});
}

void OptionPage::AddToolButton(QToolBar& bar, QAction& action) {
    toolBar_ = &bar;
    bar.addAction(&action);
    toolActions_.push_back(&action);
}

} // namespace qx5
