#pragma once

#include "script/error.h"
#include "script/type.h"
#include "script/value.h"

#include <string>

namespace qx5::script {

/// An instance of a class that the host offers to scripts; by itself, a `TObject`.
///
/// `Free` gives back what the object holds, but the object stays as long as a variable refers to it, so that a later
/// use is noticed.
class HostObject {
public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    virtual ~HostObject() = default;

    const Type& Class() const { return *class_; }
    void SetClass(const Type& type) { class_ = &type; }
    virtual std::string ClassName() const { return class_->name; }

    bool IsFreed() const { return freed_; }
    void Free() {
        freed_ = true;
        Release();
    }

protected:
    /// Closes files and lets go of other objects.
    virtual void Release() {}

private:
    const Type* class_ = nullptr;
    bool freed_ = false;
};

/// The object that `value` refers to. Raises for nil and for a freed object.
template <class T = HostObject>
T& LiveObject(const Value& value) {
    HostObject* object = value.AsObject();
    if (!object)
        throw ScriptError(Fault::NilObject, "Access to a nil object");
    if (object->IsFreed())
        throw ScriptError(Fault::NilObject, "Access to a freed object");
    auto* typed = dynamic_cast<T*>(object);
    if (!typed)
        throw ScriptError(Fault::TypeMismatch, object->ClassName() + " is an abstract class");
    return *typed;
}

/// An object of the class `Exception` or of one derived from it.
class ExceptionObject : public HostObject {
public:
    /// With an empty `className` the object goes by the name of its script class.
    explicit ExceptionObject(AnsiString text, std::string className = {})
        : message(std::move(text)), className_(std::move(className)) {}

    std::string ClassName() const override { return className_.empty() ? HostObject::ClassName() : className_; }

    AnsiString message;

private:
    std::string className_;
};

} // namespace qx5::script
