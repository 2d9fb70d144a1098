// The interpreter against python3 on the same small programs. Python's start-up time is taken off.

#include "bench/support/measure.h"
#include "script/host/compile.h"
#include "script/lib/standard_library.h"
#include "script/runtime/instance.h"
#include "support/shell.h"

namespace {

using namespace qx5;

// Both programs must compute the same value, because `main` compares their answers as text before
// it reports a time.
struct Case {
    const char* name;
    const char* pascal; ///< leaves its answer in `Answer`
    const char* python; ///< the body of a function that returns it
};

// The loops make 9,000,000 passes. A single product is at most 9,000,000, but the sum reaches
// about 6.75 trillion, which needs the Int64 that `main` declares for `Answer`.
constexpr Case kCases[] = {
    {"loops",
     "var i, j: Integer; begin for i := 1 to 3000 do for j := 1 to 3000 do "
     "if (i + j) mod 3 = 0 then Answer := Answer + i * j end.",
     R"(
    answer = 0
    for i in range(1, 3001):
        for j in range(1, 3001):
            if (i + j) % 3 == 0: answer += i * j
    return answer)"},
    {"calls",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;"
     "begin Answer := Fib(32) end.",
     R"(
    def fib(n): return n if n < 2 else fib(n - 1) + fib(n - 2)
    return fib(32))"},
    {"string building",
     "var i: Integer; s: String; begin for i := 1 to 2000000 do s := s + IntToStr(i) + ';'; Answer := Length(s) end.",
     R"(
    s = ''
    for i in range(1, 2000001): s += str(i) + ';'
    return len(s))"},
};

// The body follows the colon directly, so it is either one statement after a space, as " return
// 0", or a line break and indented lines.
std::string RunPython(const std::string& body) {
    return test::ShellOutput("/usr/bin/python3 -c " + test::ShellQuote("def main():" + body + "\nprint(main())"));
}

} // namespace

int main() {
    constexpr int kRuns = 3;
    // A program that only starts, returns and prints. Its time is taken off each Python figure
    // below, which leaves the work of the body.
    const double startUp = bench::Seconds([] { RunPython(" return 0"); }, kRuns);
    for (const Case& test : kCases) {
        std::string ours;
        std::string theirs;
        // Compiling counts towards the interpreter's time, as Python's compiling of its source
        // does towards its own. Each run gets a new instance, so `Answer` does not carry over from
        // the run before.
        const auto run = [&] {
            const AnsiString source = AnsiString("var Answer: Int64; ") + test.pascal;
            script::Instance instance(script::Compile(source, script::StandardLibrary()).program);
            instance.RunMainBlock();
            // Python's `print` ends its output with a line break, so the same is added here for
            // the comparison.
            ours = std::to_string(instance.Global("Answer").AsInt()) + "\n";
        };
        const double measured = bench::Seconds(run, kRuns);
        const double baseline = bench::Seconds([&] { theirs = RunPython(test.python); }, kRuns) - startUp;
        // Compared before the report, so that no ratio is printed for a program that computed
        // something else.
        if (ours != theirs)
            throw Exception(std::string("Different answers for ") + test.name);
        bench::ReportRatio(std::string("script ") + test.name + " against python3", measured, baseline, 1);
    }
}
