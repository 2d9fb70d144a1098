#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace qx5 {

/// The level at which a value is kept. Only the registry ("GUI|*") has two; the other stores treat all alike.
enum class TSettingMode {
    smGlobal,
    smUser,
    smOverride, ///< the user's value where there is one, else the global one; writes go to the user's
};

/// The one declaration of a setting, in a header of the folder that owns it. `T` is `bool`, an integer type, `double`
/// or `std::string`.
///
///     inline constexpr Setting<int> kProxyPort{"Odette|Proxy|Port", 3128};
///     const int port = Settings().Get(kProxyPort);
template <typename T>
struct Setting {
    using Value = T;
    using Literal = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;

    std::string_view path; ///< area, sections and key, joined by "|"
    Literal defaultValue{};
    TSettingMode mode = TSettingMode::smGlobal;
};

} // namespace qx5
