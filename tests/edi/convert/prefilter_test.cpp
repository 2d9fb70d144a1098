/*
 * Runs filter scripts on data before it is converted and checks the result code, the data that
 * passes and the log. `PutFilter` wraps statements into a complete filter file, and `Run` applies
 * the requested filter to data in memory. A filter can block the data, pass it unchanged, replace
 * it or fail, and its `REGISTRY` variable is kept from one run to the next.
 */
#include "edi/convert/prefilter.h"
#include "edi/support/edi_fixture.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TScriptFilterResult;

class Prefilter : public EdiTest {
protected:
    void PutFilter(const std::string& statements) {
        PutFile("$MSGS$\\Filter\\a.b.flt",
                "var Runs: Integer; REGISTRY;\n"
                "procedure Filter(var InStream, OutStream: TStream; var Res: Integer); begin\n" +
                    statements + " end;");
    }

    /// The result, and the data that passes.
    static std::pair<TScriptFilterResult, Bytes> Run(const FilterRequest& request, const Bytes& data = "data") {
        MemoryStream input(data);
        const FilterOutcome outcome = TFilter::DoFilter(request, input);
        // The outcome may pass the input itself, so its data is read while `input` still exists.
        return {outcome.result, outcome.Passes() ? outcome.Data(input).ReadAll() : ""};
    }
};

TEST_F(Prefilter, GivesEachOfItsResults) {
    // Statements that leave `Res` alone give `fiUseOutput`. Moving the input's position does not
    // shorten what passes, and a count of 9 for a text of two characters writes just "SP".
    const std::tuple<const char*, TScriptFilterResult, const char*, const char*> cases[] = {
        {"Res := fiAbort", fiAbort, "", "Data blocked by filter \"a.b\"."},
        {"InStream.Position := 2; Res := fiUseInput", fiUseInput, "data", ""},
        {"OutStream.CopyFrom(InStream, 2); OutStream.Write(Sourcename + Partner, 9)", fiUseOutput, "daSP",
         "Data changed"},
        {"OutStream := TStringStream.Create('own')", fiUseOutput, "own", ""},
        {"ErrorText := 'why'; Res := fiError", fiUserError, "", "returned an error as result: why"},
        {"FieldAsInt(0, '')", fiCompilerError, "", "Error compiling filter \"a.b\": [Error] (3:1): Unknown identifier"},
        {"Res := 7", fiExecError, "", "Error executing filter \"a.b\": Illegal return value \"7\""},
        {"InStream.Free; InStream.Size := 0", fiExecError, "", "freed object\" in \"Filter\" in line 3, column 16"},
        {"ExtractXMLfromPDF('x', '', InStream, OutStream)", fiExecError, "", "[EPdfError]"},
    };
    for (const auto& [statements, result, data, logged] : cases) {
        PutFilter(statements);
        EXPECT_EQ(Run({"a.b", "S", "P", false, TDoFilterErrorMessageMode::emUI}), std::pair(result, Bytes(data)))
            << statements;
        // An empty text means that nothing is expected in the log for this case.
        EXPECT_TRUE(!*logged || Log().Contains(logged)) << logged;
    }
    EXPECT_THAT(TFilterCollection().FilterList(), testing::ElementsAre("a.b"));
}

TEST_F(Prefilter, NeedsItsFileAndProcedure) {
    EXPECT_EQ(Run({""}), std::pair(fiUseOutput, Bytes("data")));
    EXPECT_EQ(Run({"none"}).first, fiExecError);
    EXPECT_EQ(Run({PutFile("$DATA$\\empty.flt", "")}).first, fiExecError);
    EXPECT_TRUE(Log().Contains("Mandatory procedure \"Filter\" not found."));
    // Parameters without `var` do not match, which counts as a compiler error; a file without the
    // procedure fails only on execution.
    EXPECT_EQ(Run({PutFile("$DATA$\\x.flt", "procedure Filter(A, B: TStream; C: Integer); begin end;")}).first,
              fiCompilerError);
}

TEST_F(Prefilter, KeepsVariablesAndCopiesOnRequest) {
    PutFilter("Inc(Runs); if Runs < 2 then Res := fiAbort else Res := fiUseInput");
    EXPECT_EQ(Run({"a.b"}).first, fiAbort);
    // `Runs` is now 2, so it was kept although the first run blocked the data. The script chooses
    // the input, but `copyFromFile` turns this into output with the same content.
    EXPECT_EQ(Run({.filterName = "a.b", .copyFromFile = true}), std::pair(fiUseOutput, Bytes("data")));
}

TEST_F(Prefilter, ExtractsXmlFromAPdf) {
    Spit(Root() / "Invoice.XML", "<invoice/>");
    const Bytes pdf = ShellOutput("qpdf --empty --add-attachment Invoice.XML -- -", Root());
    PutFilter("if not ExtractXMLfromPDF(Sourcename, '', InStream, OutStream) then Res := fiAbort");
    // The attachment is found under its name in lower case; its own spelling, below, finds nothing
    // and the script aborts.
    EXPECT_EQ(Run({"a.b", "invoice.xml"}, pdf), std::pair(fiUseOutput, Bytes("<invoice/>")));
    EXPECT_EQ(Run({"a.b", "Invoice.XML"}, pdf).first, fiAbort);
}

} // namespace
} // namespace qx5::test
