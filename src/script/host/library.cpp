#include "script/host/library.h"

#include "script/compiler/declaration_parser.h"

namespace qx5::script {

Library Library::Extending(const Library& base) {
    Library library;
    library.declarations_ = std::make_shared<Declarations>(base.declarations_);
    return library;
}

void Library::Declare(std::string_view sections) {
    DeclarationParser(sections, *declarations_).ParseLibrarySections();
}

void Library::AddSymbol(std::string_view name, Symbol symbol) {
    Scope(*declarations_).Declare(std::string(name), {}, std::move(symbol));
}

void Library::AddVariable(std::string_view name, const Type& type) {
    Scope(*declarations_).DeclareVariable({.name = std::string(name), .type = &type});
}

void Library::AddRoutine(std::string_view heading, NativeFunction function) {
    Routine& routine = declarations_->Keep(DeclarationParser(heading, *declarations_).ParseLibraryHeading());
    routine.native = std::move(function);
    AddSymbol(routine.name, &routine);
}

Library::ClassBuilder Library::AddClass(std::string_view name, std::string_view parent) {
    const Type* base = parent.empty() ? nullptr : &declarations_->TypeNamed(parent);
    Type& type = declarations_->Keep(Type{.kind = Type::Kind::Class, .name = std::string(name), .base = base});
    AddSymbol(name, &type);
    return {*declarations_, type};
}

void Library::ClassBuilder::DefaultProperty(std::string_view name) {
    type_.members[""] = type_.members.at(KeyOf(name));
}

void Library::ClassBuilder::Add(Member::Kind kind, std::string_view heading, NativeFunction function,
                                NativeFunction setter) {
    Routine& routine = declarations_.Keep(DeclarationParser(heading, declarations_).ParseLibraryHeading());
    routine.native = std::move(function);
    if (kind != Member::Kind::Constructor)
        routine.parameters.insert(routine.parameters.begin(), Parameter{.name = "Self", .type = &type_});

    Member& member = type_.members[KeyOf(routine.name)] = {.kind = kind, .routine = &routine};
    if (setter)
        member.setter = &declarations_.Keep(Routine{.name = routine.name, .native = std::move(setter)});
}

} // namespace qx5::script
