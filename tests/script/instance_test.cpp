#include "platform/format.h"
#include "script/lib/standard_library.h"
#include "script/stream_object.h"
#include "script/support/run_script.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace script;

constexpr const char* kVariables = R"(
    type TItem = record Text: String end;
    var i: Integer; l: Int64; x: Double; s: String; v: Variant; list: TStringList; o: TObject; bits: set of Byte;
        fixed: array[1..2] of Byte; items: array of TItem;
    function Endless(n: Integer): Integer; begin Result := Endless(n + 1) + 1 end;
    procedure Heavy; var cells: array[1..1000000] of Byte; begin cells[1] := 1; Heavy end;
    function Shrink: Integer; begin items := nil; s := 'new'; Result := 0 end;
    procedure Keep(var t: String); begin SetLength(items, 1000); items := nil; t := t + 'x'; WriteLn(t) end;
)";

std::string RunStatements(const std::string& statements) {
    return RunScript(kVariables + ("begin " + statements + " end."));
}

TEST(Instance, RaisesWhereAProgramWouldCrash) {
    const std::pair<const char*, const char*> cases[] = {
        {"i := 3; fixed[i] := 1", "ERangeError"},
        {"s := items[0].Text", "ERangeError"},
        {"s := 'a'; s[2] := 'b'", "ERangeError"},
        {"s := s[0]", "ERangeError"},
        {"SetLength(items, 1); items[Shrink].Text := ''", "ERangeError"},
        {"SetLength(items, -1)", "ERangeError"},
        {"i := 256; bits := [i]", "ERangeError"},
        {"SetLength(items, MaxInt)", "EOutOfMemory"},
        {"s := StringOfChar('x', MaxInt)", "EOutOfMemory"},
        {"TMemoryStream.Create.Size := High(Int64)", "EOutOfMemory"},
        {"i := 1 div i", "EDivByZero"},
        {"x := 1 / x", "EDivByZero"},
        {"v := 1 mod v", "EDivByZero"},
        {"l := Trunc(1e30)", "EInvalidOp"},
        {"x := Sqrt(-1)", "EInvalidOp"},
        {"list.Add('')", "EAccessViolation"},
        {"list := TStringList.Create; o := list; o.Free; i := list.Count", "EAccessViolation"},
        {"o := TObject.Create; o.Free; o.Free", "EAccessViolation"},
        {"o := TObject.Create; TStrings(o).Clear", "EInvalidCast"},
        {"TStream.Create.Position := 0", "EInvalidCast"},
        {"s := Format('%d %d', [1])", "EConvertError"},
        {"x := IncMonth(0, MaxInt)", "EConvertError"},
        {"Endless(0)", "EStackOverflow"},
        {"Heavy", "EStackOverflow"},
    };
    for (const auto& [statements, className] : cases) {
        EXPECT_EQ(RunStatements(Format("try %s except on E: Exception do WriteLn(E.ClassName) end", statements)),
                  Format("%s\n", className))
            << statements;
    }
}

TEST(Instance, SurvivesChangesUnderItsFeet) {
    EXPECT_EQ(RunStatements("SetLength(items, 1); items[0].Text := 'a'; Keep(items[0].Text)"), "ax\n");
    EXPECT_EQ(RunStatements("SetLength(items, 1); with items[0] do begin Shrink; Text := 'b'; WriteLn(Text) end"),
              "b\n");
    EXPECT_EQ(RunStatements("s := 'old'; s := s + IntToStr(Shrink) + s; WriteLn(s)"), "old0new\n");
    EXPECT_EQ(RunStatements("l := Low(Int64); i := -1; WriteLn(l div i = l); WriteLn(l mod i)"), "TRUE\n0\n");
    // A long chain of objects that nobody frees ends with the instance.
    RunStatements("for i := 1 to 30000 do begin list := TStringList.Create; list.AddObject('', o); o := list end");
}

TEST(Instance, AnErrorNamesItsStatementAndRoutine) {
    const std::pair<const char*, const char*> cases[] = {
        {"F(0);", "F 2:3 EDivByZero"},
        {"try F(0) finally i := 1 end;", "F 2:3 EDivByZero"},
        {"i := 0; i := F(1) div i;", " 4:9 EDivByZero"},
        {"if i = 1 then else if 1 div i = 0 then;", " 4:23 EDivByZero"},
        {"i := 1; while 1 div i = 1 do Dec(i);", " 4:9 EDivByZero"},
        {"repeat F(1) until StrToInt('x') = 1;", " 4:19 EConvertError"},
    };
    for (const auto& [statements, place] : cases) {
        try {
            RunScript(Format(
                "var i: Integer; function F(n: Integer): Integer; begin\n  Result := 1 div n\nend; begin\n%s end.",
                statements));
            ADD_FAILURE() << statements;
        } catch (const ScriptError& error) {
            EXPECT_EQ(Format("%s %d:%d %s", error.RoutineName(), error.Position().row, error.Position().column,
                             error.ClassName()),
                      place);
        }
    }
}

TEST(Instance, AStopEndsAnyLoopAndCannotBeCaught) {
    for (const char* loop : {"while True do", "repeat until False", "for l := 0 to High(Int64) do", "Spin"}) {
        std::stop_source stop;
        Library library = Library::Extending(StandardLibrary());
        library.Add("procedure Stop", [&] { stop.request_stop(); });
        const std::string source = Format("var l: Int64; procedure Spin; begin try Spin finally Spin end end;"
                                          "begin try Stop; %s; except end end.",
                                          loop);
        Instance instance(MustCompile(source, library), stop.get_token());
        EXPECT_THROW(instance.RunMainBlock(), ScriptStopped) << loop;
    }
}

TEST(Instance, TheHostCallsRoutinesAndSharesVariablesAndStreams) {
    Library library = Library::Extending(StandardLibrary());
    library.Declare("var Name: String;");
    const auto program = MustCompile(R"(
        var Calls: Integer = 10; Kept: TStream;
        function Greet(Target: TStream; var Count: Integer): Variant;
        begin
          Count := Target.Write(Name, Count); Inc(Calls); Result := Calls; Kept := Target;
        end;
        begin Kept.Size := 0 end.)",
                                     library);
    Instance instance(program);
    instance.Global("NAME") = Value::String("world");
    MemoryStream stream;
    {
        const StreamLoan loan(*program, stream);
        Value arguments[] = {loan.Object(), Value::Integer(99)};
        EXPECT_EQ(instance.Call(*program->FindRoutine("greet"), arguments).AsInt(), 11);
        EXPECT_EQ(arguments[1].AsInt(), 5);
    }
    EXPECT_THROW(instance.RunMainBlock(), ScriptError);
    EXPECT_EQ(stream.Data(), "world");

    EXPECT_EQ(Instance(program).Global("Calls").AsInt(), 10);
    instance.Reset();
    EXPECT_EQ(instance.Global("Calls").AsInt(), 10);
    EXPECT_EQ(program->FindRoutine("Pos"), nullptr);
}

} // namespace
} // namespace qx5::test
