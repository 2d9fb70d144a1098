#pragma once

#include "edi/convert/mapper.h"
#include "platform/guid.h"
#include "script/runtime/instance.h"

#include <unordered_map>

namespace qx5 {

/// The mapper of converters from header version 4 on: their rules name functions of one global script, whose
/// variables live as long as the mapper. A rule's function that fails throws `EScriptException`.
class TScriptMapper2 final : public Mapper {
public:
    explicit TScriptMapper2(bool debug) { context_.debug = debug; }

    /// Compiles the script for the rules of `target` and logs the compiler's messages. `editor` may be empty.
    /// Nothing else may be called unless this has succeeded.
    bool CompileScript(AnsiView source, IDataModel& target, const Guid& editor = {});

    bool BeginConversion() override;
    void FinishConversion() override;
    std::unique_ptr<Stream> PreProcessData(Stream& data) override { return ProcessData("PreProcessData", data); }
    std::unique_ptr<Stream> PostProcessData(Stream& data) override { return ProcessData("PostProcessData", data); }
    bool HasPostProcessData() const override { return Find("PostProcessData") != nullptr; }
    void SetConvStatus(ConverterStatus status) override;
    AnsiString GetOutputFilename() override { return AnsiString(script_->Global("OutputFilename").AsString()); }
    std::optional<AnsiString> BindRule(Node* target) override;
    bool Check(Node* source, Node* target) override;
    bool Map(Node* source, Node* target, bool& repeatFill) override;
    script::Value FillFree(Node* target) override;
    std::string EndlessLoopText(Node* source, std::span<Node* const> targets, const std::string& calls) override;

private:
    struct BoundRule {
        const script::Routine* map = nullptr;
        const script::Routine* check = nullptr;
        script::Value destID;
        script::Value sourceID;
    };

    const script::Routine* Find(std::string_view name) const { return script_->GetProgram().FindRoutine(name); }
    const script::Routine* FindRuleFunction(AnsiView name, const char* missingText, AnsiView field) const;
    script::Value Call(const script::Routine& routine, std::span<script::Value> arguments = {});
    script::Value CallWithInput(const script::Routine& routine, const BoundRule& rule, Node* source);
    bool RunLogged(const script::Routine* routine);
    std::unique_ptr<Stream> ProcessData(const char* entryPoint, Stream& data);

    std::optional<script::Instance> script_;
    script::Value* repeatFill_ = nullptr; ///< the script's variable
    std::unordered_map<Node*, BoundRule> rules_;
};

} // namespace qx5
