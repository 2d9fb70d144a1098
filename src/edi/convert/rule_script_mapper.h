#pragma once

#include "edi/convert/global_vars.h"
#include "edi/convert/mapper.h"
#include "script/runtime/instance.h"

#include <unordered_map>

namespace qx5 {

/// The mapper of converters up to header version 3: each rule has a small script of its own, with the procedures
/// `DoMap` and `DoCheck`. A script's variables start afresh at each call; only the converter's declared ones last.
/// A script that fails is logged here.
class TScriptMapper final : public Mapper {
public:
    explicit TScriptMapper(AnsiView globalVars) : declarations_(globalVars) {}

    bool BeginConversion() override;
    void FinishConversion() override { SaveGlobalVarsToRegistry(variables_); }
    void SetConvStatus(ConverterStatus status) override { status_ = status; }
    AnsiString GetOutputFilename() override { return outputFilename_; }
    std::optional<AnsiString> BindRule(Node* target) override;
    bool Check(Node* source, Node* target) override;
    bool Map(Node* source, Node* target, bool& repeatFill) override;
    script::Value FillFree(Node* target) override;
    std::string EndlessLoopText(Node* source, std::span<Node* const> targets, const std::string& calls) override;

private:
    struct RuleScript {
        std::unique_ptr<script::Instance> instance;
        int callCount = 0;
    };

    void Compile(Node* target, AnsiView lines);
    script::Library BuildLibrary() const;
    void Prepare(script::Instance& instance, Node* source);
    bool Run(script::Instance& instance, const script::Routine& procedure);
    std::optional<script::Value> RunDoMap(RuleScript& rule, Node* source);

    AnsiString declarations_;
    std::vector<TScriptGlobalVar> variables_;
    std::unordered_map<Node*, RuleScript> scripts_; ///< by target field, for the rules that have one
    ConverterStatus status_ = ConverterStatus::assigning;
    AnsiString outputFilename_;
};

} // namespace qx5
