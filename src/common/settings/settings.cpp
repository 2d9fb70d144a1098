/*
 * Routes each path to a handler by its pattern and adds defaults, conversion and change notices. A
 * read passes from `Read` through `ReadStored` to the handler, and falls back to the declared
 * default and then to the caller's. Setting and deleting both end in `Write`, which sorts the
 * changes by handler, stores them under the lock and calls `Announce` once the lock is free.
 * Patterns, declarations and hooks are kept in upper case, so a path must be raised before it is
 * compared with them.
 */
#include "common/settings/settings.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings_file.h"
#include "foundation/text.h"
#include "platform/scope_exit.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TSettingMode;

// `smOverride` is a rule for reading through two levels. Handlers are given only `smGlobal` or
// `smUser`.
TSettingMode WriteMode(TSettingMode mode) {
    return mode == smOverride ? smUser : mode;
}

void WarnUnreadable(std::string_view path, const std::exception& error) {
    // A hook that reads the same setting would otherwise be warned without end.
    thread_local bool warning = false;
    if (std::exchange(warning, true))
        return;
    // Clears the flag even when a hook throws; otherwise this thread would give no further
    // warning.
    const ScopeExit done([] { warning = false; });
    SysWatch().Warning(Format(TrCommon("Error reading setting \"%s\". Default values used."), path), 0,
                       std::string(error.what()));
}

} // namespace

TSettingsManager& Settings() {
    return Service<TSettingsManager>();
}

// Areas and declarations

void TSettingsManager::Bind(Binding binding) {
    const std::lock_guard lock(mutex_);
    binding.pattern = UpperCase(binding.pattern);
    const auto found = std::ranges::find(bindings_, binding.pattern, &Binding::pattern);
    // New patterns go to the front and `HandlerFor` takes the first match, so "GUI|Test|*" bound
    // after "GUI|*" wins for its paths. A known pattern keeps its place, and an identical repeat
    // keeps the handler that is already there.
    if (found == bindings_.end())
        bindings_.insert(bindings_.begin(), std::move(binding));
    else if (found->type != binding.type || found->parameter != binding.parameter)
        *found = std::move(binding);
}

// Call it with the lock held, and don't keep the reference beyond that: `Bind` may replace the
// binding and destroy its handler.
TIOHandler& TSettingsManager::HandlerFor(std::string_view path) {
    const std::string upperPath = UpperCase(path);
    for (const Binding& binding : bindings_)
        if (Like(upperPath, binding.pattern))
            return *binding.handler;
    throw ESettingsError(Format("No IOHandler found for \"%s\"", path));
}

void TSettingsManager::DefSetting(std::string_view path, TSettingMode mode, SettingValue defaultValue,
                                  std::string_view variableId) {
    const std::lock_guard lock(mutex_);
    declarations_[UpperCase(path)] = {mode, std::move(defaultValue), std::string(variableId)};
}

// Returns a copy, which stays valid after the lock is let go. An undeclared path gives `smGlobal`
// and an empty default.
TSettingsManager::Declaration TSettingsManager::Declared(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    const auto found = declarations_.find(UpperCase(path));
    return found == declarations_.end() ? Declaration{} : found->second;
}

// Reading

SettingValue TSettingsManager::ReadStored(std::string_view path, TSettingMode mode) {
    // Held over both lookups, so no write can fall between the user's level and the global one.
    const std::lock_guard lock(mutex_);
    TIOHandler& handler = HandlerFor(path);
    const SettingValue value = handler.Read(path, WriteMode(mode));
    return value.IsEmpty() && mode == smOverride ? handler.Read(path, smGlobal) : value;
}

// With a fallback of 3128 and nothing declared, a stored "8080" gives 8080 and a stored "" gives
// 3128 silently. Text that `convert` refuses gives 3128 with a warning, and so does a path that no
// binding covers.
SettingValue TSettingsManager::Read(std::string_view path, TSettingMode mode, const SettingValue& fallback,
                                    const std::function<SettingValue(const SettingValue&)>& convert) {
    const SettingValue declared = Declared(path).defaultValue;
    // Where text is wanted, or no type is known, an empty text is a proper value and is returned
    // as such.
    const bool wantsText = fallback.IsEmpty() || fallback.Type() == TSettingType::stString;
    try {
        // "Port=" holds no number, and that is no fault.
        const SettingValue stored = ReadStored(path, mode);
        if (!stored.IsEmpty() && (wantsText || stored != ""))
            return convert(stored);
    } catch (const Exception& error) {
        WarnUnreadable(path, error);
    }
    try {
        // The declared default may have another type than this caller asks for; if it can't be
        // converted, the caller's own fallback is used.
        return declared.IsEmpty() ? fallback : convert(declared);
    } catch (const EConvertError&) {
        return fallback;
    }
}

SettingValue TSettingsManager::GetSetting(std::string_view path) {
    const Declaration declared = Declared(path);
    return Read(path, declared.mode, declared.defaultValue,
                [&](const SettingValue& value) { return value.ConvertedTo(declared.defaultValue.Type()); });
}

bool TSettingsManager::ValueExists(std::string_view path, TSettingMode mode) {
    const Declaration declared = Declared(path);
    try {
        // For a setting declared with a default, the declared mode replaces the argument. Under
        // `smOverride` a global value is enough to count as existing.
        return !ReadStored(path, declared.defaultValue.IsEmpty() ? mode : declared.mode).IsEmpty();
    } catch (const ESettingsError&) {
        // Must stand before the wider `Exception`, which would turn a path without an area into a
        // plain false.
        throw;
    } catch (const Exception&) {
        return false;
    }
}

NamedValues TSettingsManager::GetValues(std::string_view path, TSettingMode mode) {
    const std::lock_guard lock(mutex_);
    // The "|" is added only to find the binding: "GUI" alone would not match "GUI|*". The handler
    // gets the path without it.
    return HandlerFor(std::string(path) + "|").GetValues(path, WriteMode(mode));
}

// Writing

void TSettingsManager::SetSetting(std::string_view path, SettingValue value) {
    Write({{std::string(path), std::move(value), Declared(path).mode}});
}

void TSettingsManager::SetGlobalSetting(std::string_view path, SettingValue value) {
    Write({{std::string(path), std::move(value), smGlobal}});
}

void TSettingsManager::DeleteSetting(std::string_view path, TSettingMode mode) {
    // An empty value stands for deletion. The mode is the caller's, not the declared one;
    // `smOverride` removes the user's value, so the global one shows again.
    Write({{std::string(path), {}, mode}});
}

void TSettingsManager::Write(std::vector<SettingChange> changes) {
    std::vector<SettingChange> written;
    std::vector<std::string> damage;
    std::exception_ptr failure;
    try {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<TIOHandler*, std::vector<SettingChange>>> batches;
        for (SettingChange& change : changes) {
            // Handlers are found for all changes before the first is stored, so a path without an
            // area fails the call with nothing written.
            TIOHandler* handler = &HandlerFor(change.path);
            auto batch = std::ranges::find_if(batches, [&](const auto& other) { return other.first == handler; });
            if (batch == batches.end())
                batch = batches.insert(batch, {handler, {}});
            change.mode = WriteMode(change.mode);
            batch->second.push_back(std::move(change));
        }
        for (const auto& [handler, batch] : batches) {
            try {
                handler->Write(batch);
            } catch (const ESettingsFileKeptAside& report) {
                damage.emplace_back(report.what());
                // The first try has moved the damaged file aside, so this one starts a new file.
                // If it fails as well, the outer handler takes over, and the damage is still
                // reported.
                handler->Write(batch);
            }
            // Reached only when the handler has returned, so a batch that failed is not announced.
            written.insert(written.end(), batch.begin(), batch.end());
        }
    } catch (...) {
        // Held back until the reports and notices below are out, then thrown to the caller.
        failure = std::current_exception();
    }
    // Not under the lock: a hook of the log may wait for a thread that reads a setting.
    for (const std::string& report : damage)
        SysWatch().Error(report);
    // What reached one file holds even when the next one failed, so its listeners must hear of it.
    for (const SettingChange& change : written)
        Announce(change);
    if (failure)
        std::rethrow_exception(failure);
}

void TSettingsManager::Announce(const SettingChange& change) {
    const Declaration declared = Declared(change.path);
    const SettingValue& value = change.value.IsEmpty() ? declared.defaultValue : change.value;
    if (!declared.variableId.empty())
        SysWatch().SetVariable(declared.variableId, value);
    const std::string upperPath = UpperCase(change.path);
    hooks_.ForEach(
        [&](const ChangeHook& hook) {
            // A plain prefix test: the group "GUI|Main" also hears of "GUI|Maintenance|X". End the
            // group with "|" to keep to one section.
            return hook.isGroup ? upperPath.starts_with(hook.upperPath) : upperPath == hook.upperPath;
        },
        [&](const ChangeHook& hook) { hook.handler(change.path, value); });
}

Subscription TSettingsManager::SetItemChanged(std::string_view path, ItemHandler handler) {
    // Wrapped to drop the path, so that single settings and groups share one list and one handler
    // type.
    return hooks_.Add(
        {UpperCase(path), false,
         [handler = std::move(handler)](std::string_view, const SettingValue& value) { handler(value); }});
}

Subscription TSettingsManager::SetGroupChanged(std::string_view group, GroupHandler handler) {
    return hooks_.Add({UpperCase(group), true, std::move(handler)});
}

// Paths

std::string TSettingsManager::PrepStr(std::string_view part, bool leadingUnderscore) {
    std::string clean(part);
    std::erase_if(clean, [](char c) { return c == ' ' || c == '(' || c == ')'; });
    std::ranges::replace_if(
        clean, [](char c) { return c == '|' || c == '.'; }, '_');
    // The digit is looked for after cleaning, so with the flag "(1) a.b" becomes "1a_b" and then
    // "_1a_b".
    return leadingUnderscore && !clean.empty() && IsDigit(clean.front()) ? "_" + clean : clean;
}

std::string TSettingsManager::BuildPath(std::initializer_list<std::string_view> parts, bool leadingUnderscore) {
    std::vector<std::string> elements;
    for (const std::string_view part : parts)
        elements.push_back(PrepStr(part, leadingUnderscore));
    // Done after cleaning, so a part of only blanks or brackets vanishes too: "GUI", "My.Form",
    // "()" and "Width" give "GUI|My_Form|Width". A "|" within a part becomes "_", so each level
    // needs a part of its own.
    std::erase(elements, "");
    return JoinStrings(elements, "|");
}

} // namespace qx5
