#pragma once

#include "common/settings/io_handler.h"
#include "common/settings/setting.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolBar;
#include <QAction>

namespace qx5 {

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
    void Bind(QCheckBox& box, const Setting<bool>& setting);
    void Bind(QLineEdit& edit, const Setting<std::string>& setting);
    void Bind(QSpinBox& box, const Setting<int>& setting);
    /// A choice stored as the index of its entry.
    void Bind(QComboBox& box, const Setting<int>& setting);
    /// A value that no control shows directly.
    struct Binding {
        std::function<void()> load;
        std::function<void(std::vector<SettingChange>&)> save;
    };
    void Bind(Binding binding) { bindings_.push_back(std::move(binding)); }

    /// After the bindings have loaded; for what depends on them, such as enabling.
    virtual void Loaded() {}
    /// More changes to write with the bound ones.
    virtual void Saving(std::vector<SettingChange>&) {}
    /// After the write, for what is not a plain setting.
    virtual void Saved() {}

    /// Puts a button on the main tool bar for as long as the page is shown.
    void AddToolButton(QToolBar& bar, QAction& action);

    /// For controls that the page connects itself.
    void Changed() { SetModified(true); }

private:
    std::vector<Binding> bindings_;
    std::vector<QPointer<QAction>> toolActions_; ///< a page's own actions may go before this base does
    QPointer<QToolBar> toolBar_;
    bool modified_ = false;
    bool loading_ = false;
};

} // namespace qx5
