#include "platform/format.h"
#include "script/host/compile.h"
#include "script/lib/standard_library.h"
#include "script/support/run_script.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace script;

/// The messages as "row:column text", one a line.
std::string Findings(std::string_view source, const CompileOptions& options = {}) {
    const Compilation result = Compile(AsAnsi(source), StandardLibrary(), options);
    std::string text = result.program ? "" : "refused ";
    for (const Message& message : result.messages)
        text += Format("%d:%d %s\n", message.position.row, message.position.column, message.text);
    return text;
}

std::string Repeated(std::string_view text, int count) {
    std::string result;
    while (count-- > 0)
        result += text;
    return result;
}

TEST(Compiler, NamesEachErrorWithRowAndColumn) {
    const std::string head = "var i: Integer; s: String; a: array[1..2] of Byte; o: TObject; const c = 1;\r\n"
                             "procedure P(var x: Integer); begin end; {\n}\r";
    const std::pair<const char*, const char*> cases[] = {
        {"begin j := 1 end.", "4:7 Unknown identifier 'j'"},
        {"begin i := s end.", "4:12 Type mismatch: Integer expected, found String"},
        {"begin i := 1.5 end.", "4:12 Type mismatch: Integer expected, found Double"},
        {"begin i := P(i) end.", "4:12 Type mismatch: Integer expected, found no value"},
        {"begin if i then end.", "4:10 Type mismatch: Boolean expected, found Integer"},
        {"begin s := s + 1 end.", "4:14 Operator not applicable to String and Integer"},
        {"begin c := 2 end.", "4:7 Variable expected"},
        {"begin P(1) end.", "4:9 Variable expected"},
        {"begin P(a[1]) end.", "4:9 Type mismatch: Integer expected, found Byte"},
        {"begin P end.", "4:7 Not enough parameters for 'P'"},
        {"begin P(i, i) end.", "4:12 Too many parameters for 'P'"},
        {"begin a[3] := 0 end.", "4:9 Index out of range"},
        {"begin i := 1 div 0 end.", "4:12 Division by zero"},
        {"begin o.Add('') end.", "4:9 Unknown identifier 'Add'"},
        {"begin Break end.", "4:7 'Break' is only allowed in a loop"},
        {"begin raise end.", "4:13 Raising again is only allowed in an exception handler"},
        {"begin i := 1 i := 2 end.", "4:14 ';' expected"},
        {"begin i = 1 end.", "4:9 ':=' expected"},
        {"begin s := 'a\n' end.", "4:12 Unterminated string"},
        {"begin (* end.", "4:7 Unterminated comment"},
        {"begin i := 99999999999999999999 end.", "4:12 Invalid number"},
        {"begin end", "4:10 '.' expected, but the text ends"},
        {"", "4:1 'BEGIN' expected, but the text ends"},
        {"var I: Char; begin end.", "4:5 Duplicate identifier 'I'"},
        {"var k: TNone; begin end.", "4:8 Unknown type 'TNone'"},
        {"var k: array[Integer] of Byte; begin end.", "4:30 Data type too large"},
        {"const d = i; begin end.", "4:11 Constant expression expected"},
        {"procedure Q(const t: String); begin t[1] := 'a' end;", "4:37 Variable expected"},
        {"procedure Q; forward; begin end.", "4:11 Unsatisfied forward declaration 'Q'"},
        {"procedure Q; forward; procedure Q(k: Byte); begin end;", "4:33 'Q' differs from its forward declaration"},
        {"procedure Q; var k: Byte; REGISTRY; begin end;", "4:27 REGISTRY is not allowed here"},
    };
    for (const auto& [rest, finding] : cases)
        EXPECT_EQ(Findings(head + rest), Format("refused %s\n", finding)) << rest;
}

TEST(Compiler, HintsAndWarningsDoNotRefuseAScript) {
    EXPECT_EQ(Findings("function F: Byte; var x: Byte; begin end; begin end."),
              "1:23 Variable 'x' is never used\n1:10 The result of 'F' is never set\n");
}

TEST(Compiler, OptionsSayWhatAScriptMayContain) {
    for (const char* source : {"", "procedure P; begin end;", "var i: Byte; i := 1;", "begin end;", "begin end."})
        EXPECT_EQ(Findings(source, {.mainBlockOptional = true}), "") << source;
    EXPECT_EQ(Findings("program P; uses SysUtils, Other; begin end."), "");
    EXPECT_EQ(Findings("uses System, Other; begin end.", {.acceptUnits = false}),
              "refused 1:14 Unknown unit 'Other'\n");
    EXPECT_THAT(Findings("var i: Byte; registry; begin end.", {.acceptRegistry = false}),
                testing::StartsWith("refused"));

    const auto complain = [](const Routine& routine) { return std::optional(routine.name + routine.Signature()); };
    EXPECT_EQ(Findings("procedure A(const s: string; var n: Longint); begin end;\n"
                       "function B: Variant; begin B := 1 end; begin end.",
                       {.checkRoutine = complain}),
              "refused 1:11 A(String, var Integer)\n2:10 B(): Variant\n");
}

TEST(Compiler, MarksRegistryVariablesWhereverTheyStand) {
    const auto program = MustCompile(R"(
        var a, b: Integer; { note } Registry; c: String; Registry: Boolean;
        procedure P; begin case a of 1: end; try finally end end;
        var d: Double; REGISTRY;
        begin end.)",
                                     StandardLibrary());
    std::string marked;
    for (const Variable* variable : program->Globals())
        marked += variable->persistent ? variable->name : "";
    EXPECT_EQ(marked, "abd");
}

TEST(Compiler, RefusesTextsThatWouldExhaustTheStack) {
    constexpr int kTimes = 100000;
    for (const std::string& rest :
         {"begin i := " + Repeated("(", kTimes), "begin i := " + Repeated("-", kTimes),
          "begin i := i" + Repeated("+i", kTimes), Repeated("begin ", kTimes), "begin i := " + Repeated("[", kTimes),
          "type T = " + Repeated("array of ", kTimes), "begin with o" + Repeated(",o", kTimes)})
        EXPECT_THAT(Findings("var i: Integer; o: TStringList; " + rest), testing::StartsWith("refused"));
    EXPECT_EQ(Findings("var i: Integer; begin " + Repeated("if i = 1 then i := 2 else ", 5000) + " end."), "");
}

} // namespace
} // namespace qx5::test
