#pragma once

#include "common/settings/io_handler.h"
#include "common/settings/setting.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolBar;
#include <QAction>
#include <optional>

namespace qx5 {

/// A setting whose path a page makes at run time, such as a key in the section of the message type it serves.
/// Without a default, the one that the setting's owner declared applies.
template <typename T>
struct SettingKey {
    std::string path;
    std::optional<T> defaultValue{};
    TSettingMode mode = TSettingMode::smGlobal;

    SettingKey(std::string path, std::optional<T> defaultValue = {}, TSettingMode mode = TSettingMode::smGlobal)
        : path(std::move(path)), defaultValue(std::move(defaultValue)), mode(mode) {}
    SettingKey(const Setting<T>& setting)
        : path(setting.path), defaultValue(T(setting.defaultValue)), mode(setting.mode) {}

    T Read() const;
    SettingChange Change(const T& value) const { return {path, value, mode}; }
};

/// The controls of one settings page. A page binds each control to its setting, and load, save and "modified" follow;
/// what a binding cannot say it adds by overriding the hooks.
class OptionPage : public QWidget {
public:
    explicit OptionPage(QWidget* parent = nullptr);
    ~OptionPage() override;

    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    std::function<void(bool modified)> onModified;

    /// Fills the controls from the settings.
    void LoadOptions();
    /// True when the input may be saved; a page that refuses shows its own message.
    virtual bool ValidateInput() { return true; }
    /// Writes the controls to the settings, in one write.
    void SaveOptions();

    /// Called when the page is about to be left, and once after it is shown, with the main tool bar.
    virtual void BeforeExit() {}
    virtual void BeforeShow(QToolBar&) {}

protected:
    void Bind(QCheckBox& box, SettingKey<bool> setting);
    void Bind(QLineEdit& edit, SettingKey<std::string> setting);
    void Bind(QSpinBox& box, SettingKey<int> setting);
    /// A choice stored as the index of its entry.
    void Bind(QComboBox& box, SettingKey<int> setting);
    /// A choice of radio buttons stored as the index of the checked one; a stored value that none has checks the
    /// first.
    void Bind(std::vector<QRadioButton*> buttons, SettingKey<int> setting);
    /// A value that the page keeps in a variable of its own, such as a printer chosen in a dialog.
    template <typename T>
    void BindValue(SettingKey<T> setting, std::function<T()> get, std::function<void(const T&)> set) {
        Bind({.load =
                  [this, setting, set] {
                      const T value = setting.Read();
                      RememberLoaded(setting.path, value);
                      set(value);
                  },
              .save = [setting,
                       get](std::vector<SettingChange>& changes) { changes.push_back(setting.Change(get())); }});
    }
    /// A value that no control shows directly.
    struct Binding {
        std::function<void()> load;
        std::function<void(std::vector<SettingChange>&)> save;
    };
    void Bind(Binding binding) { bindings_.push_back(std::move(binding)); }

    /// A setting is written only when its new value differs from the one remembered here while loading, so that
    /// saving an unchanged page leaves the files as they are and keeps what others stored meanwhile.
    void RememberLoaded(const std::string& path, SettingValue value) { loaded_[path] = std::move(value); }

    /// After the bindings have loaded; for what depends on them, such as enabling.
    virtual void Loaded() {}
    /// More changes to write with the bound ones.
    virtual void Saving(std::vector<SettingChange>&) {}
    /// After the write, for what is not a plain setting.
    virtual void Saved() {}

    /// Puts a button on the main tool bar for as long as the page is shown.
    void AddToolButton(QToolBar& bar, QAction& action);
    /// A separator before the page's buttons, which goes with them.
    void AddToolSeparator(QToolBar& bar);

    /// For controls that the page connects itself.
    void Changed() { SetModified(true); }

private:
    std::vector<Binding> bindings_;
    std::map<std::string, SettingValue> loaded_;
    std::vector<QPointer<QAction>> toolActions_; ///< a page's own actions may go before this base does
    QPointer<QToolBar> toolBar_;
    bool modified_ = false;
    bool loading_ = false;
};

} // namespace qx5
