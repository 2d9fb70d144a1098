#include "script/compiler/type_parser.h"

#include <algorithm>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

constexpr std::int64_t kMaxCells = 1 << 20;

} // namespace

const Type& TypeParser::Parse(const std::string& name) {
    const TokenReader::Nesting nesting(tokens_);
    if (FindNamed() && !tokens_.NextIs("("))
        return ParseNamed();
    Type& type = ParseNew();
    if (!name.empty()) {
        type.name = name;
        type.declared = true;
    }
    return type;
}

const Type& TypeParser::ParseParameterType() {
    if (!tokens_.Accept("ARRAY"))
        return ParseNamed();
    tokens_.Expect("OF");
    if (tokens_.Accept("CONST"))
        return Builtin().variantArray;
    Type& array = DynamicArrayOf(ParseNamed());
    array.open = true;
    return array;
}

std::vector<Token> TypeParser::ParseNames() {
    std::vector<Token> names;
    do {
        names.push_back(tokens_.ExpectName());
    } while (tokens_.Accept(","));
    return names;
}

const Type* TypeParser::FindNamed() const {
    const Symbol* symbol = tokens_.Is(Token::Kind::Name) ? scope_.Find(tokens_.Current().key).symbol : nullptr;
    const auto* type = symbol ? std::get_if<const Type*>(symbol) : nullptr;
    return type ? *type : nullptr;
}

const Type& TypeParser::ParseNamed() {
    const Type* type = FindNamed();
    const Token name = tokens_.ExpectName();
    if (!type)
        throw CompileError(name.position, "Unknown type '" + name.spelling + "'");
    return *type;
}

const Type& TypeParser::ParseOrdinal() {
    const SourcePos position = tokens_.Position();
    const Type& type = Parse();
    if (!type.IsOrdinal())
        throw CompileError(position, "Ordinal type expected");
    return type;
}

Type& TypeParser::ParseNew() {
    tokens_.Accept("PACKED");
    if (tokens_.Accept("("))
        return ParseEnum();
    if (tokens_.Accept("SET"))
        return ParseSet();
    if (tokens_.Accept("ARRAY"))
        return ParseArray();
    if (tokens_.Accept("RECORD"))
        return ParseRecord();
    if (tokens_.Is(Token::Kind::Keyword))
        tokens_.Expected("Type");
    if (tokens_.Is(Token::Kind::Name) && !scope_.Find(tokens_.Current().key).symbol && !tokens_.NextIs("("))
        ParseNamed();
    return ParseSubrange();
}

Type& TypeParser::ParseEnum() {
    Type& type = Checked({.kind = Kind::Enum, .name = "enumeration", .high = -1});
    for (const Token& name : ParseNames())
        scope_.Declare(name.spelling, name.position, Constant{&type, Value::Integer(++type.high)});
    tokens_.Expect(")");
    return type;
}

Type& TypeParser::ParseSubrange() {
    const Operand first = expressions_.ParseWithoutRelation();
    RequireOrdinal(first);
    tokens_.Expect("..");
    const Operand last = expressions_.ParseWithoutRelation();
    const std::int64_t low = ConstantValue(first).AsInt();
    const std::int64_t high = ConstantValue(last).AsInt();
    if (!CompatibleOrdinals(*first.type, *last.type) || low > high)
        throw CompileError(last.position, "Invalid range");

    const Type* host = &first.type->Host();
    if (host->Is(Kind::Integer))
        host = low >= INT32_MIN && high <= INT32_MAX ? &Builtin().integer : &Builtin().int64;
    return Checked(
        {.kind = host->kind, .name = host->name, .low = low, .high = high, .bits = host->bits, .base = host});
}

Type& TypeParser::ParseSet() {
    tokens_.Expect("OF");
    const SourcePos position = tokens_.Position();
    const Type& element = ParseOrdinal();
    if (element.low < 0 || element.high >= std::ssize(SetBits()))
        throw CompileError(position, "A set can only hold the ordinals 0 to 255");
    return Checked({.kind = Kind::Set, .name = "set of " + element.name, .element = &element});
}

Type& TypeParser::ParseArray() {
    if (tokens_.Accept("["))
        return ParseDimensions();
    tokens_.Expect("OF");
    return DynamicArrayOf(Parse());
}

Type& TypeParser::ParseDimensions() {
    const TokenReader::Nesting nesting(tokens_);
    const Type& index = ParseOrdinal();
    const Type* element = nullptr;
    if (tokens_.Accept(",")) {
        element = &ParseDimensions();
    } else {
        tokens_.Expect("]");
        tokens_.Expect("OF");
        element = &Parse();
    }
    const std::uint64_t span = static_cast<std::uint64_t>(index.high) - static_cast<std::uint64_t>(index.low);
    const auto length = static_cast<std::int64_t>(std::min<std::uint64_t>(span, kMaxCells)) + 1;
    return Checked({.kind = Kind::StaticArray,
                    .name = "array[] of " + element->name,
                    .element = element,
                    .index = &index,
                    .cells = 1 + length * element->cells,
                    .depth = element->depth + 1});
}

Type& TypeParser::ParseRecord() {
    Type record{.kind = Kind::Record, .name = "record"};
    while (!tokens_.Is("END")) {
        const std::vector<Token> names = ParseNames();
        tokens_.Expect(":");
        const Type& type = Parse();
        for (const Token& name : names) {
            if (std::ranges::find(record.fields, name.key, &Field::key) != record.fields.end())
                throw CompileError(name.position, "Duplicate identifier '" + name.spelling + "'");
            record.fields.push_back({name.key, &type});
            record.cells += type.cells;
        }
        record.depth = std::max(record.depth, type.depth + 1);
        if (!tokens_.Accept(";"))
            break;
    }
    tokens_.Expect("END");
    return Checked(std::move(record));
}

Type& TypeParser::DynamicArrayOf(const Type& element) {
    return Checked({.kind = Kind::DynamicArray,
                    .name = "array of " + element.name,
                    .element = &element,
                    .depth = element.depth + 1});
}

/// Keeps the type, unless its variables would be too much for the memory or the stack.
Type& TypeParser::Checked(Type type) {
    constexpr int kMaxDepth = 32;
    if (type.cells > kMaxCells || type.depth > kMaxDepth)
        throw CompileError(tokens_.Position(), "Data type too large");
    return scope_.Owner().Keep(std::move(type));
}

Value TypeParser::ParseConstant(const Type& type) {
    if (!type.IsBlock())
        return ConstantValue(expressions_.Parse(type));

    Value block = type.DefaultValue();
    const std::span<Value> items = block.Items();
    tokens_.Expect("(");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            tokens_.Expect(type.index ? "," : ";");
        if (!type.index) {
            tokens_.Expect(type.fields[i].key);
            tokens_.Expect(":");
        }
        items[i] = ParseConstant(type.index ? *type.element : *type.fields[i].type);
    }
    if (!type.index)
        tokens_.Accept(";");
    tokens_.Expect(")");
    return block;
}

} // namespace qx5::script
