#include "script/support/run_script.h"

#include "foundation/text.h"
#include "platform/format.h"
#include "script/host/compile.h"
#include "script/lib/standard_library.h"
#include "script/variant.h"

namespace qx5::test {

using namespace script;

Library PrintingLibrary(std::string& output) {
    Library library = Library::Extending(StandardLibrary());
    library.Add("procedure WriteLn(const V: Variant)", [&output](const Value& value) {
        const std::string text = ToUtf8(VariantToString(value));
        output += (value.GetKind() == Value::Kind::Boolean ? UpperCase(text) : text) + "\n";
    });
    return library;
}

std::shared_ptr<const Program> MustCompile(std::string_view source, const Library& library,
                                           const CompileOptions& options) {
    const Compilation result = Compile(AsAnsi(source), library, options);
    if (!result.program) {
        const Message& error = result.messages.back();
        throw Exception(Format("%d:%d %s", error.position.row, error.position.column, error.text));
    }
    return result.program;
}

std::string RunScript(std::string_view source) {
    std::string output;
    Instance(MustCompile(source, PrintingLibrary(output))).RunMainBlock();
    return output;
}

} // namespace qx5::test
