#pragma once

#include "script/binding.h"
#include "script/declarations.h"

namespace qx5::script {

/// What the host offers to scripts: types, constants, variables, routines and classes, each declared in Pascal.
/// A faulty declaration is a bug of the host and throws. A library is complete before anything is built on it.
class Library {
public:
    /// An empty library. All others build on `StandardLibrary()`.
    Library() : declarations_(std::make_shared<Declarations>(nullptr)) {}
    /// A library that offers what `base` does, and what is added to it.
    static Library Extending(const Library& base);
    Library(Library&&) = default;
    Library& operator=(Library&&) = default;

    /// Adds `const`, `type` and `var` sections. Each instance has its own copy of the variables.
    void Declare(std::string_view sections);
    void AddSymbol(std::string_view name, Symbol symbol);
    /// Adds a global variable; its name need not be one that a script can write.
    void AddVariable(std::string_view name, const Type& type);

    /// Adds a procedure or function. binding.h says what `function` may look like.
    template <class F>
    void Add(std::string_view heading, F function) {
        AddRoutine(heading, Bind(std::move(function)));
    }

    /// Adds the members of a class. Methods, getters and setters get the object as their first argument.
    class ClassBuilder {
    public:
        /// `create` returns a `shared_ptr` to the new object.
        template <class F>
        void Constructor(std::string_view heading, F create) {
            Add(Member::Kind::Constructor, heading, Bind(std::move(create)), {});
        }
        template <class F>
        void Method(std::string_view heading, F function) {
            Add(Member::Kind::Method, heading, Bind(std::move(function)), {});
        }
        /// `heading` is that of the getter; its parameters are the indexes.
        template <class Get>
        void Property(std::string_view heading, Get get) {
            Add(Member::Kind::Property, heading, Bind(std::move(get)), {});
        }
        template <class Get, class Set>
        void Property(std::string_view heading, Get get, Set set) {
            Add(Member::Kind::Property, heading, Bind(std::move(get)), Bind(std::move(set)));
        }
        /// Makes `object[i]` stand for this property.
        void DefaultProperty(std::string_view name);

    private:
        friend Library;
        ClassBuilder(Declarations& declarations, Type& type) : declarations_(declarations), type_(type) {}
        void Add(Member::Kind kind, std::string_view heading, NativeFunction function, NativeFunction setter);

        Declarations& declarations_;
        Type& type_;
    };
    ClassBuilder AddClass(std::string_view name, std::string_view parent);

    const std::shared_ptr<Declarations>& GetDeclarations() const { return declarations_; }

private:
    void AddRoutine(std::string_view heading, NativeFunction function);

    std::shared_ptr<Declarations> declarations_;
};

} // namespace qx5::script
