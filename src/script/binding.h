#pragma once

#include "platform/date_time.h"
#include "platform/stream.h"
#include "script/host_object.h"
#include "script/routine.h"

#include <concepts>
#include <utility>

// Turns a plain C++ function into a routine that scripts can call. Its types must fit the Pascal heading:
//
//   integer types, enumerations   any integer type         String             AnsiView (a result: AnsiString)
//   Boolean, Char                 bool, char               TStream            Stream&
//   real types                    double                   other classes      the class derived from HostObject
//   TDateTime                     DateTime or double       anything           const Value& (`var`: Value&)
//
// A last parameter that is a `Machine&`, or the instance's `HostContext`, has no counterpart in the heading.

namespace qx5::script {

/// The stream behind a `TStream`. Raises for nil and for a freed object.
Stream& StreamOf(const Value& object);
HostContext& ContextOf(Machine& machine);

namespace binding {

template <class T>
decltype(auto) Argument(const Args& args, std::size_t index) {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::same_as<Plain, Machine>)
        return (args.machine);
    else if constexpr (std::derived_from<Plain, HostContext>)
        return static_cast<Plain&>(ContextOf(args.machine));
    else if constexpr (std::same_as<Plain, Value>)
        return args[index];
    else if constexpr (std::integral<Plain> || std::is_enum_v<Plain>)
        return static_cast<Plain>(args[index].AsInt());
    else if constexpr (std::same_as<Plain, double>)
        return args[index].AsReal();
    else if constexpr (std::same_as<Plain, DateTime>)
        return DateTime::FromSerial(args[index].AsReal());
    else if constexpr (std::same_as<Plain, AnsiView>)
        return args[index].AsString();
    else if constexpr (std::same_as<Plain, Stream>)
        return StreamOf(args[index]);
    else
        return LiveObject<Plain>(args[index]);
}

template <class T>
Value Result(T result) {
    if constexpr (std::same_as<T, Value>)
        return result;
    else if constexpr (std::same_as<T, char>)
        return Value::Integer(static_cast<unsigned char>(result));
    else if constexpr (std::integral<T> || std::is_enum_v<T>)
        return Value::Integer(static_cast<std::int64_t>(result));
    else if constexpr (std::same_as<T, double>)
        return Value::Real(result);
    else if constexpr (std::same_as<T, DateTime>)
        return Value::Real(result.ToSerial());
    else if constexpr (std::convertible_to<T, AnsiView>)
        return Value::String(AnsiString(std::move(result)));
    else
        return Value::Object(std::move(result));
}

template <class F, class Signature>
struct Binder;

template <class F, class R, class... Parameters>
struct Binder<F, std::function<R(Parameters...)>> {
    Value operator()(const Args& args) const { return Call(args, std::index_sequence_for<Parameters...>()); }

    template <std::size_t... index>
    Value Call([[maybe_unused]] const Args& args, std::index_sequence<index...>) const {
        if constexpr (std::is_void_v<R>) {
            function(Argument<Parameters>(args, index)...);
            return {};
        } else {
            return Result(function(Argument<Parameters>(args, index)...));
        }
    }

    F function;
};

} // namespace binding

template <class F>
NativeFunction Bind(F function) {
    return binding::Binder<F, decltype(std::function(function))>{std::move(function)};
}

} // namespace qx5::script
