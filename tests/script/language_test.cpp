#include "script/support/run_script.h"
#include "support/files.h"
#include "support/locations.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// Each .out file is what Free Pascal 3.2.2 (-Mdelphi) prints for the program beside it.
class Programs : public testing::TestWithParam<const char*> {};

TEST_P(Programs, PrintWhatAPascalCompilerPrints) {
    const std::string file = SourceDir() / "tests/script/data/programs" / GetParam();
    EXPECT_EQ(RunScript(Slurp(file + ".pas")), Slurp(file + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Language, Programs,
                         testing::Values("integers", "reals", "strings", "control", "routines", "structures",
                                         "exceptions", "variants", "dates", "classes"),
                         [](const auto& test) { return test.param; });

TEST(Language, GoesBeyondPascalWhereMappingScriptsNeedIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"case s + 'ab' of 'a', 'ab': WriteLn(1); 'b': WriteLn(2); end", "1\n"},
        {"v := 7; case v of 1: WriteLn(1); 5..8: WriteLn(2); end; WriteLn('ab' in ['x', 'ab'])", "2\nTRUE\n"},
        {"v := 7; WriteLn(v = ''); WriteLn(v <> ''); WriteLn(Length(v)); WriteLn(1000 in [5, 1000])",
         "FALSE\nTRUE\n1\nTRUE\n"},
        {"WriteLn(StrToFloat('1,5') + StrToFloat('1.25'))", "2.75\n"},
        {"s := 'aXbxc'; WriteLn(StringReplace(s, 'x', '--', rfBoth) + StringReplace(s, 'x', '', rfIgnoreCase) + "
         "StringReplace(s, 'x', '1', rfReplaceAll) + StringReplace(s, '', '1', rfNone))",
         "a--b--cabxcaXb1caXbxc\n"},
        {"s := AnsiToUTF8('\xE4\x80'); WriteLn(Length(s)); WriteLn(AnsiUpperCase(UTF8ToAnsi(s)))", "5\nÄ€\n"},
        {"try RaiseException(erCustomError, 'own') except WriteLn(ExceptionType = erCustomError); "
         "WriteLn(ExceptionToString(ExceptionType, ExceptionParam)) finally WriteLn(ExceptionType = erNoError) end",
         "TRUE\nown\nTRUE\n"},
        {"with TStringStream.Create('abc') do begin s := '1'; WriteLn(Read(s, 2)); WriteLn(s); Write('xyz', 9); "
         "WriteLn(DataString) end",
         "2\nab\nabxyz\n"},
    };
    for (const auto& [statements, output] : cases)
        EXPECT_EQ(RunScript(std::string("var s: String; v: Variant; begin ") + statements + " end."), output)
            << statements;
}

TEST(Language, ReadsAndWritesFiles) {
    const TempDir dir;
    EXPECT_EQ(RunScript("const Dir = '" + dir.Get().string() + R"(\a\b';
        var f: TFileStream; lines: TStringList;
        begin
          WriteLn(ForceDirectories(Dir));
          f := TFileStream.Create(Dir + '\x.txt', fmCreate); f.WriteBuffer('one'#10'two', 7); f.Free;
          f := TFileStream.Create(Dir + '/x.txt', fmOpenReadWrite or fmShareDenyWrite); f.Write('O', 1); f.Free;
          lines := TStringList.Create; lines.LoadFromFile(Dir + '\x.txt'); lines.SaveToFile(Dir + '\y.txt');
          WriteLn(FileExists(Dir + '\y.txt')); WriteLn(ForceDirectories(Dir + '\y.txt\c'));
          try TFileStream.Create(Dir + '\none', fmOpenRead) except on EFOpenError do WriteLn('none') end;
        end.)"),
              "TRUE\nTRUE\nFALSE\nnone\n");
    EXPECT_EQ(Slurp(dir / "a/b/y.txt"), "One\r\ntwo\r\n");
}

} // namespace
} // namespace qx5::test
