#pragma once

#include "common/setting_value.h"
#include "common/settings/io_handler.h"
#include "common/settings/setting.h"
#include "common/subscription.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>

namespace qx5 {

class ESettingsError : public Exception {
public:
    using Exception::Exception;
};

/// The settings store, for any thread. A path is an area, sections and a key, joined by "|", in any letter case.
/// The standard areas "Odette|*", "EDI|*", "System|*", "Secure|*", "Increments|*" and "GUI|*" are bound from the start.
///
/// Reading never throws: a value that cannot be read is logged, and the default is used. A write is on disk when it
/// returns, and throws when it is not.
class TSettingsManager {
public:
    using ItemHandler = std::function<void(const SettingValue& value)>;
    using GroupHandler = std::function<void(std::string_view path, const SettingValue& value)>;

    // Settings with a fixed path, each declared once as a `Setting`.

    template <typename T>
    T Get(const Setting<T>& setting) {
        return ReadAs<T>(setting.path, setting.mode, setting.defaultValue);
    }
    template <typename T>
    void Set(const Setting<T>& setting, const typename Setting<T>::Value& value) {
        Write({Change(setting, value)});
    }
    /// An element for `Write`.
    template <typename T>
    static SettingChange Change(const Setting<T>& setting, const typename Setting<T>::Value& value) {
        return {std::string(setting.path), value, setting.mode};
    }
    /// Makes the mode and default known to those who read by path. `Get` and `Set` do not need it.
    template <typename T>
    void DefSetting(const Setting<T>& setting, std::string_view variableId = {}) {
        DefSetting(setting.path, setting.mode, setting.defaultValue, variableId);
    }

    // Settings by path, for paths that are made at run time.

    /// Declares a setting, or declares it anew; its type is that of the default. Every later write is copied into
    /// the operation variable `variableId`: the operation's path, a point and the variable's name.
    void DefSetting(std::string_view path, TSettingMode mode, SettingValue defaultValue,
                    std::string_view variableId = {});
    /// The stored value, else the declared default, else an empty value.
    SettingValue GetSetting(std::string_view path);
    /// The stored value, else the declared default, else `fallback`.
    template <typename T>
    auto GetGlobalDef(std::string_view path, const T& fallback) {
        return ReadAs<Plain<T>>(path, TSettingMode::smGlobal, fallback);
    }
    template <typename T>
    auto GetUserDef(std::string_view path, const T& fallback) {
        return ReadAs<Plain<T>>(path, TSettingMode::smUser, fallback);
    }
    /// Writes in the declared mode, or globally.
    void SetSetting(std::string_view path, SettingValue value);
    void SetGlobalSetting(std::string_view path, SettingValue value);
    /// Makes several changes with one write to each file.
    void Write(std::vector<SettingChange> changes);

    /// These three throw `ESettingsError` when no area covers the path.
    bool ValueExists(std::string_view path, TSettingMode mode = TSettingMode::smGlobal);
    void DeleteSetting(std::string_view path, TSettingMode mode = TSettingMode::smGlobal);
    NamedValues GetValues(std::string_view path, TSettingMode mode = TSettingMode::smGlobal);

    /// The handler runs on the writing thread, after every write of the setting. It gets the value now in force.
    Subscription SetItemChanged(std::string_view path, ItemHandler handler);
    /// The same for every setting whose path starts with `group`.
    Subscription SetGroupChanged(std::string_view group, GroupHandler handler);

    /// Binds the paths that match `pattern` to a `Handler` made from `parameter`. It replaces an earlier binding of
    /// the pattern; repeating the same one does nothing.
    template <std::derived_from<TIOHandler> Handler>
    void DefIOHandler(std::string_view pattern, std::string_view parameter) {
        Bind({std::string(pattern), typeid(Handler), std::string(parameter), std::make_unique<Handler>(parameter)});
    }

    /// Joins the non-empty parts, each cleaned by `PrepStr`, with "|".
    static std::string BuildPath(std::initializer_list<std::string_view> parts, bool leadingUnderscore = false);
    /// Drops blanks and brackets and turns "|" and "." into "_". With the flag, "_" goes before a leading digit.
    static std::string PrepStr(std::string_view part, bool leadingUnderscore = false);

private:
    struct Binding {
        std::string pattern;
        std::type_index type;
        std::string parameter;
        std::unique_ptr<TIOHandler> handler;
    };
    struct Declaration {
        TSettingMode mode = TSettingMode::smGlobal;
        SettingValue defaultValue;
        std::string variableId;
    };
    struct ChangeHook {
        std::string upperPath;
        bool isGroup;
        GroupHandler handler;
    };
    template <typename T>
    using Plain = std::conditional_t<std::is_arithmetic_v<T>, T, std::string>;

    template <typename T>
    T ReadAs(std::string_view path, TSettingMode mode, const SettingValue& fallback) {
        return Read(path, mode, fallback, [](const SettingValue& value) { return SettingValue(value.As<T>()); })
            .template As<T>();
    }
    SettingValue Read(std::string_view path, TSettingMode mode, const SettingValue& fallback,
                      const std::function<SettingValue(const SettingValue&)>& convert);
    SettingValue ReadStored(std::string_view path, TSettingMode mode);
    Declaration Declared(std::string_view path) const;
    void Announce(const SettingChange& change);
    void Bind(Binding binding);
    TIOHandler& HandlerFor(std::string_view path);

    /// Around the bindings, their handlers' files and the declarations; the hooks keep a lock of their own. Every
    /// member takes it for itself and calls no other public member while it holds it: the log and the hooks hear of
    /// a read or a write after it is let go.
    ///
    /// Lock order, outermost first:
    ///  1. any lock of a caller (the job list, the partner registry, …);
    ///  2. this lock;
    ///  3. what a handler uses to read and write its file: the secure store's key, the folders, the registry file.
    /// Nothing below calls the settings.
    mutable std::mutex mutex_;
    std::vector<Binding> bindings_;
    std::map<std::string, Declaration> declarations_; ///< by upper-case path
    HookList<ChangeHook> hooks_;
};

TSettingsManager& Settings();

} // namespace qx5
