#include "gui/options/option_page.h"

#include "common/settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <algorithm>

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
    std::erase_if(changes, [this](const SettingChange& change) {
        const auto loaded = loaded_.find(change.path);
        return loaded != loaded_.end() && loaded->second == change.value;
    });
    for (const SettingChange& change : changes)
        loaded_[change.path] = change.value;
    Settings().Write(std::move(changes));
    Saved();
    SetModified(false);
}

template <typename T>
T SettingKey<T>::Read() const {
    if (!defaultValue)
        return Settings().GetSetting(path).template As<T>();
    return mode == TSettingMode::smGlobal ? Settings().GetGlobalDef(path, *defaultValue)
                                          : Settings().GetUserDef(path, *defaultValue);
}

template struct SettingKey<bool>;
template struct SettingKey<int>;
template struct SettingKey<std::string>;

void OptionPage::Bind(QCheckBox& box, SettingKey<bool> setting) {
    connect(&box, &QCheckBox::toggled, this, [this] { Changed(); });
    BindValue<bool>(
        std::move(setting), [&box] { return box.isChecked(); }, [&box](bool value) { box.setChecked(value); });
}

void OptionPage::Bind(QLineEdit& edit, SettingKey<std::string> setting) {
    connect(&edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    BindValue<std::string>(
        std::move(setting), [&edit] { return edit.text().toStdString(); },
        [&edit](const std::string& value) { edit.setText(QString::fromStdString(value)); });
}

void OptionPage::Bind(QSpinBox& box, SettingKey<int> setting) {
    connect(&box, &QSpinBox::valueChanged, this, [this] { Changed(); });
    BindValue<int>(
        std::move(setting), [&box] { return box.value(); }, [&box](int value) { box.setValue(value); });
}

void OptionPage::Bind(QComboBox& box, SettingKey<int> setting) {
    connect(&box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    // A stored index that the list does not have leaves it without a selection, and stays stored.
    auto stored = std::make_shared<int>();
    BindValue<int>(
        std::move(setting), [&box, stored] { return box.currentIndex() == -1 ? *stored : box.currentIndex(); },
        [&box, stored](int value) {
            *stored = value;
            box.setCurrentIndex(value);
        });
}

void OptionPage::Bind(std::vector<QRadioButton*> buttons, SettingKey<int> setting) {
    for (QRadioButton* button : buttons)
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Changed();
        });
    const int last = static_cast<int>(buttons.size()) - 1;
    auto stored = std::make_shared<int>();
    BindValue<int>(
        std::move(setting),
        [buttons, stored, last] {
            for (int i = 0; i <= last; ++i)
                if (buttons[i]->isChecked())
                    return i == std::clamp(*stored, 0, last) ? *stored : i;
            return *stored;
        },
        [buttons, stored, last](int value) {
            *stored = value;
            buttons[std::clamp(value, 0, last)]->setChecked(true);
        });
}

void OptionPage::AddToolSeparator(QToolBar& bar) {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    AddToolButton(bar, *separator);
}

void OptionPage::AddToolButton(QToolBar& bar, QAction& action) {
    toolBar_ = &bar;
    bar.addAction(&action);
    toolActions_.push_back(&action);
}

} // namespace qx5
