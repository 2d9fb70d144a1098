/*
 * Runs converters with mapping scripts and checks values, log messages and state that outlives a
 * run. A test defines `test.cnv` from rules and a script, then calls `Convert` with the segments
 * of a list message and compares the text that comes back. Failures show in three ways: a field
 * that is logged and left out, a conversion that returns "failed", and an exception. Each test
 * pins down which of them applies. Sequence numbers and `REGISTRY` variables carry over between
 * runs, so the order of the calls matters where they are used.
 */
#include "edi/convert/script_host.h"
#include "edi/model/definition_files.h"
#include "edi/support/convert_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "support/locations.h"

#include <set>

namespace qx5::test {
namespace {

using testing::Contains;
using testing::HasSubstr;

constexpr const char* kCopyDocument = R"(@BGM|1004 nsExtern "" "" LIST.msg @BGM|1004)";
// Needs a function `Map` in the script; one test leaves it out on purpose.
constexpr const char* kMapDocument = R"(@BGM|1004 nsExtern Map "" LIST.msg @BGM|1004)";
constexpr const char* kMapHeading = "function Map(DestID, SourceID: String; Input: Variant): Variant;";

TEST_F(ConvertTest, MapsWithChecksRepeatFillCountersAndLookUps) {
    // The fixed clock makes the 240315 in the BGM segment predictable.
    const TestClock clock(DateTime::From({2024, 3, 15}));
    PutFile("$EDI$\\User.cds", "$Articles\r\nA=Axle\r\nB=Bolt\r\n");
    DefineConverter(R"(
        @BGM|C002|1001 nsConstant 220
        @BGM|1004 nsExtern "" "" LIST.msg @BGM|1004
        @BGM|1225 nsFillFree Status Wanted
        @DTM|C507|2005 nsConstant 137
        "@GLIN|1082" nsAutoFillIncrLocal
        "@GLIN|C212|7140" nsExtern Article "" LIST.msg "@GLIN|C212|7140"
        "@GQTY|C186|6063" nsConstant 21
        "@GQTY|C186|6060" nsExtern Lots Positive LIST.msg "@GQTY|C186|6060"
        "@Segment group 2|RFF|C506|1153" nsConstant ON
        @CNT|C270|6069 nsConstant 2
        @CNT|C270|6066 nsAutoFillCounter NodeData "@GLIN+@GQTY"
        @BGM|C002|1000 nsAutoFillTime "")",
                    R"(var Rest: Integer;
        function Article(DestID, SourceID: String; Input: Variant): Variant;
        begin
          Result := UserLookupDef('articles', Input, True, 'other');
          OutputFilename := FieldAsString(Source, '@BGM|1004') + '.edi';
        end;
        function Positive(DestID, SourceID: String; Input: Variant): Boolean; begin Result := Input > 0 end;
        function Lots(DestID, SourceID: String; Input: Variant): Variant;
        begin
          if Rest = 0 then Rest := Input;
          Result := Min(Rest, 100); Rest := Rest - Result; RepeatFill := Rest > 0;
        end;
        function Wanted(DestID: String): Boolean; begin Result := DestID = '@BGM|1225' end;
        function Status(DestID: String): Variant; begin Result := ConverterStatus end;
        begin end.)");

    // `Lots` splits a quantity into pieces of at most 100 and keeps what is left in `Rest`: 250
    // gives 100, 100 and 50, with `RepeatFill` asking for each further piece. It takes a new input
    // only when `Rest` is back at 0. `Positive` drops the quantity 0, and X is not in the list and
    // becomes "other". The counter gives 6, for 2 LIN and 4 QTY segments.
    constexpr const char* kLines = "LIN+++A'QTY+1:250'QTY+1:0'LIN+++X'QTY+1:30'";
    EXPECT_EQ(Convert(kLines), "BGM+220:::240315+DOC-1+2'LIN+1++Axle'QTY+21:100'QTY+21:100'QTY+21:50'"
                               "LIN+2++other'QTY+21:30'CNT+2:6'");

    // The same conversion again, now for the message itself instead of its bytes. The source must
    // be back at its start afterwards, and the compile count of 1 shows that both runs shared one
    // compiled script.
    TMessageConverter converter(ConverterFile());
    MemoryStream source(List(kLines));
    const std::optional<TDataMessage> message = converter.Execute_ENGDAT(source);
    EXPECT_EQ(ValueAt(message.value(), "UNB|UNH|BGM|1004"), "DOC-1");
    EXPECT_EQ(converter.OutputFilename(), "DOC-1.edi");
    EXPECT_EQ(converter.ExtSrcDesc(), "A list");
    EXPECT_EQ(source.Position(), 0);
    EXPECT_EQ(Scripts().CompileCount(), 1U);
}

TEST_F(ConvertTest, TheExampleOfTheManualWorks) {
    const std::string manual = Slurp(SourceDir() / "docs/scripting.md");
    // Takes the first `def` block out of the manual, so a change to that example has to keep this
    // test working.
    Define(SplitStrings(Tail(manual, "```def\n"), "```").front());
    PutFile("$EDI$\\User.cds", "$Articles\r\nPART-7=4711\r\n");
    MemoryStream source(Interchange(DelforMessage("1")));
    MemoryStream target;
    EXPECT_TRUE(TMessageConverter(StructurePath("SCHEDULE_TO_ORDER.cnv")).Execute(target, source));
    EXPECT_THAT(target.Data(), HasSubstr("LIN+1++4711'QTY+21:500'QTY+21:500'QTY+21:200.5'"));
}

TEST_F(ConvertTest, AFailedFieldIsLoggedAndTheConversionGoesOn) {
    DefineConverter(std::string(kMapDocument) + R"(
        @BGM|1225 nsConstant 9
        @BGM|C002|1001 nsExtern "" Check LIST.msg @BGM|C002|1001)",
                    std::string(kMapHeading) + "\nbegin Result := StrToInt(Input) end;\n"
                                               "function Check(D, S: String; I: Variant): Boolean;\n"
                                               "begin Result := 1 div (Source - Source) = 0 end; begin end.");
    // Only the constant 9 arrives: the number conversion fails for 1004, and the check for 1001
    // divides by `Source - Source`, which is 0. Both fields stay empty and the third is filled as
    // usual.
    EXPECT_THAT(Convert(""), testing::StartsWith("BGM+++9'"));
    EXPECT_TRUE(Log().Contains("to field \"1004\": Script exception [EConvertError]"));
    EXPECT_TRUE(
        Log().Contains("(assignment skipped): Script error \"Division by zero\" in \"Check\" in line 4, column 7"));
}

TEST_F(ConvertTest, ScriptsThatCannotWorkFailTheConversion) {
    // One failure for each stage of a run: initialization, main block, preprocessing and
    // postprocessing. The last two seek to position -1, which raises an exception.
    const std::pair<const char*, const char*> cases[] = {
        {"procedure OnInitialization; begin RaiseException(erCustomError, 'early') end; begin end.", "early"},
        {"begin RaiseException(erCustomError, 'main') end.", "\"main\" in line 1"},
        {"function PreProcessData(A, B: TStream): Boolean; begin Result := A.Seek(-1, 0) = 0 end; begin end.",
         "script function PreProcessData: [local] Script exception"},
        {"function PostProcessData(A, B: TStream): Boolean; begin Result := A.Seek(-1, 0) = 0 end; begin end.",
         "script function PostProcessData: [local] Script exception"},
    };
    for (const auto& [script, logged] : cases) {
        DefineConverter(kCopyDocument, script);
        EXPECT_EQ(Convert(""), "failed") << script;
        EXPECT_THAT(Log().Errors(), Contains(HasSubstr(logged)));
    }
    DefineConverter(kMapDocument, "begin end.");
    // A function that is missing gives "failed", whereas one with a wrong declaration makes
    // `Convert` throw, as the next test shows.
    EXPECT_EQ(Convert(""), "failed");
    EXPECT_TRUE(Log().Contains("Mapping function \"Map\" in assignment to field \"UNB|UNH|BGM|1004\" not found"));
}

TEST_F(ConvertTest, WrongDeclarationsAndAMissingSourceRefuseTheConverter) {
    // The script redefines `Variant`, so the heading of `Map` reads the same but no longer has the
    // expected types. Both wrong declarations are reported in a single attempt.
    DefineConverter(kMapDocument, "type Variant = record end;" + std::string(kMapHeading) +
                                      "begin end; procedure PostProcessData(A: TStream); begin end; begin end.");
    EXPECT_THROW(Convert(""), ESysWatchException);
    EXPECT_TRUE(Log().Contains("'Map' is used as mapping function (external)"));
    EXPECT_TRUE(Log().Contains("Declaration of PostProcessData doesn't match"));
    EXPECT_TRUE(Log().Contains("Mapping script syntax error in conversion \"test.cnv\""));

    std::filesystem::remove(StructurePath("LIST.msg"));
    // The script is still the wrong one, but the missing source definition is what gets reported.
    EXPECT_THROW(Convert(""), EMsgConvMissingSourceDef);
}

TEST_F(ConvertTest, AnEndlessScriptIsEnded) {
    DefineConverter(kMapDocument, std::string(kMapHeading) + "begin Result := ''; RepeatFill := True end; begin end.");
    EXPECT_THAT([] { Convert(""); }, testing::ThrowsMessage<Exception>(
                                         "Infinite RepeatFill loop detected in \"Map\". Aborted after 10,000 calls."));

    std::stop_source quit;
    const ScriptHost host(quit.get_token(), Milliseconds(1));
    // Links the stop request to the running scripts: `quit` reaches the host, and the host's token
    // then calls `StopScripts`. The callback works only as long as this object lives, so it has to
    // outlast the `Convert` call.
    const std::stop_callback passOn(host.StopToken(), [] { Scripts().StopScripts(); });
    DefineConverter(kMapDocument, std::string(kMapHeading) + "begin repeat until False; Result := 1 end; begin end.");
    // Requested before the conversion, because the endless loop would not let this thread get any
    // further.
    quit.request_stop();
    EXPECT_THROW(Convert(""), script::ScriptStopped);
}

TEST_F(ConvertTest, PreAndPostProcessingReplaceTheData) {
    DefineConverter(kCopyDocument, R"(
        function Replace(A, B: TStream; Old, New: String): Boolean;
        var Text: String;
        begin
          A.ReadBuffer(Text, A.Size); Text := StringReplace(Text, Old, New, rfNone); B.WriteBuffer(Text, Length(Text));
          Result := True;
        end;
        function PreProcessData(A, B: TStream): Boolean; begin Result := Replace(A, B, 'DOC', 'pre') end;
        function PostProcessData(A, B: TStream): Boolean; begin Result := Replace(A, B, '-1', '-post') end;
        begin end.)");
    // "DOC-1" becomes "pre-1" before the conversion, which copies it; the second function then
    // turns "-1" into "-post" in the finished data.
    EXPECT_THAT(Convert(""), testing::StartsWith("BGM++pre-post'"));
}

TEST_F(ConvertTest, IncrementsAndVariablesSurviveARestartButAFailedRunSavesNoVariable) {
    // `Count` raises `Runs` first and then divides by 1 if the list has no line number, or by 0 if
    // it has one. A run can thus fail after the variable has changed.
    DefineConverter("@BGM|1004 nsAutoFillIncr \"\"\n@BGM|1225 nsFillFree Count \"\"", R"(
        var Runs: Integer; REGISTRY;
        function Count(DestID: String): Variant; begin Inc(Runs); Result := Runs div Ord(FieldIsEmpty(Source, '@GLIN|1082')) end;
        begin end.)");
    EXPECT_THAT(Convert(""), testing::StartsWith("BGM++1+1'"));
    EXPECT_ANY_THROW(Convert("LIN+1'"));
    Restart();
    // The failed run used up number 2, so this one gets 3, but its change to `Runs` was not saved,
    // which makes that 2. Another partner starts its own sequence at 1 and still shares `Runs`,
    // now 3.
    EXPECT_THAT(Convert(""), testing::StartsWith("BGM++3+2'"));
    EXPECT_THAT(Convert("", {.partnerID = "OTHER"}), testing::StartsWith("BGM++1+3'"));
    EXPECT_THAT(Slurp(Root() / "OdStat.dat"), HasSubstr("RUNS=3"));
}

TEST_F(ConvertTest, TenThreadsDrawNoNumberTwice) {
    DefineConverter("@BGM|1004 nsAutoFillIncr \"\"", "begin end.");
    std::vector<std::string> results(30);
    {
        std::vector<std::jthread> threads;
        for (std::size_t first = 0; first < 10; ++first) {
            threads.emplace_back([&, first] {
                // Each thread takes every tenth index, so no two threads write the same element
                // and the results need no lock.
                for (std::size_t i = first; i < results.size(); i += 10)
                    results[i] = Convert("");
            });
        }
    }
    // The threads have joined at the end of the block above. Two conversions that returned
    // "failed" would also be equal and make the set smaller.
    EXPECT_EQ(std::set(results.begin(), results.end()).size(), results.size());
}

TEST_F(ConvertTest, AValueWithoutRoomLeavesTheEarlierOne) {
    // The limits keep the second value from opening another message or interchange, where it would
    // find room.
    Define(R"(
converter test.cnv base=LIST.msg source=LIST.msg
  limit UNB 1 level=subtree
  limit UNB|UNH 1 level=subtree
  rule UNB|UNH|BGM|1004 nsExtern "" "" LIST.msg "UNB|UNH|Segment group 1|LIN|C212|7140"
  | begin end.
)");
    EXPECT_THAT(Convert("LIN+++A'LIN+++B'"), testing::StartsWith("BGM++A'"));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("No further repetition")));
}

TEST_F(ConvertTest, OlderConvertersHaveAScriptInEachRule) {
    const auto rule = [](const char* script) {
        return Format("\"@GLIN|C212|7140\" nsExtern \"\"\"%s\"\"\" LIST.msg \"@GLIN|C212|7140\"\n", script);
    };
    // For A, `Pos` gives 1 and the check passes; for B, 1 div 2 is 0 and passes too; for X, `Pos`
    // gives 0 and the division fails, so the line is left out. `Total` starts at 5 and rises with
    // A and B to 7, which gives "n7". It is a `REGISTRY` variable, so the next run, with one line,
    // continues to 8.
    DefineConverter(
        rule("var Own: Integer; procedure DoCheck; begin CheckResult := 1 div Pos(Input, 'AB') >= 0 end;"
             "procedure DoMap; begin Inc(Own); Inc(Total); Output := Input + IntToStr(Own * CallCount) end;") +
            "@BGM|1004 nsFillFree \"\"\"procedure DoMap; begin Output := Prefix + IntToStr(Total) end;\"\"\"",
        "Total: Integer = 5; REGISTRY; Prefix: String = 'n';", 3);
    EXPECT_THAT(Convert("LIN+++A'LIN+++X'LIN+++B'"), testing::StartsWith("BGM++n7'LIN+++A1'LIN+++B2'"));
    EXPECT_THAT(Log().Errors(), Contains("ScriptMapper Runtime-Error: Division by zero"));
    EXPECT_THAT(Convert("LIN+++A'"), testing::StartsWith("BGM++n8'"));

    DefineConverter(rule("procedure DoMap; begin Output := Nothing end;"), "", 3);
    EXPECT_EQ(Convert("LIN+++A'"), "failed");
    EXPECT_TRUE(Log().Contains("Unknown identifier 'Nothing'"));
}

} // namespace
} // namespace qx5::test
