#pragma once

#include "platform/ansi_string.h"

#include <functional>
#include <memory>
#include <vector>

namespace qx5 {

class ValueReader;
class ValueWriter;

enum class TNodeSourceType {
    nsUndef,
    nsConstant,
    nsAutoFill,
    nsExtern,
    nsRemove,
    nsDialog,
    nsAutoFillTime,
    nsAutoFillCounter,
    nsAutoFillIncr,
    nsAutoFillIncrLocal,
    nsFillFree
};

/// The mapping rule of a target field: where its value comes from when a converter fills the message.
/// What is stored of a rule is a row of texts; each kind gives them names. A plain `TNodeSource` is "no rule".
class TNodeSource {
public:
    TNodeSource() = default;
    virtual ~TNodeSource() = default;

    TNodeSourceType GetSourceType() const { return type_; }
    /// `onChange` runs whenever a setter really changes the rule.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    /// The stored texts, without the kind's name: as values of a definition file, and as the items of a comma text.
    virtual void Read(ValueReader& reader);
    virtual void Write(ValueWriter& writer) const;
    virtual void ReadItems(std::vector<AnsiString> items);
    virtual std::vector<AnsiString> Items() const { return items_; }

protected:
    TNodeSource(TNodeSourceType type, std::vector<AnsiString> items) : type_(type), items_(std::move(items)) {}

    const AnsiString& Item(std::size_t index) const { return items_[index]; }
    void SetItem(std::size_t index, AnsiView value);

private:
    TNodeSourceType type_ = TNodeSourceType::nsUndef;
    std::vector<AnsiString> items_;
    std::function<void()> onChange_;
};

/// A fixed value.
class TNodeSourceConstant : public TNodeSource {
public:
    explicit TNodeSourceConstant(AnsiView value = {}) : TNodeSource(TNodeSourceType::nsConstant, {AnsiString(value)}) {}

    const AnsiString& Value() const { return Item(0); }
    void SetValue(AnsiView value) { SetItem(0, value); }
};

/// A field of the source message, in content version 1: the rule holds its own script.
class TNodeSourceExtern : public TNodeSource {
public:
    TNodeSourceExtern() : TNodeSource(TNodeSourceType::nsExtern, {"", "", ""}) {}

    const AnsiString& MapFunc() const { return Item(0); }
    /// The source's structure file in "$MSGS$".
    const AnsiString& MsgFile() const { return Item(1); }
    const AnsiString& Field() const { return Item(2); }

    void ReadItems(std::vector<AnsiString> items) override;
};

/// A field of the source message, from content version 2 on: the rule names functions of the global script.
class TNodeSourceExtern2 : public TNodeSource {
public:
    TNodeSourceExtern2() : TNodeSource(TNodeSourceType::nsExtern, {"", "", "", ""}) {}

    const AnsiString& MapFunc() const { return Item(0); }
    const AnsiString& CheckFunc() const { return Item(1); }
    const AnsiString& MsgFile() const { return Item(2); }
    const AnsiString& Field() const { return Item(3); }

    void ReadItems(std::vector<AnsiString> items) override;
};

/// The node is left out of the target.
class TNodeSourceRemove : public TNodeSource {
public:
    TNodeSourceRemove() : TNodeSource(TNodeSourceType::nsRemove, {}) {}
};

/// The value is asked for.
class TNodeSourceDialog : public TNodeSource {
public:
    TNodeSourceDialog() : TNodeSource(TNodeSourceType::nsDialog, {}) {}
};

/// The base of the rules that need no source message.
class TNodeSourceAutoFill : public TNodeSource {
public:
    TNodeSourceAutoFill() : TNodeSource(TNodeSourceType::nsAutoFill, {}) {}

protected:
    using TNodeSource::TNodeSource;
};

/// The current date or time.
class TNodeSourceAutoFillTime : public TNodeSourceAutoFill {
public:
    TNodeSourceAutoFillTime() : TNodeSourceAutoFill(TNodeSourceType::nsAutoFillTime, {""}) {}
};

/// How often some nodes of the target occur. Its stored form starts with the counter type, of which there is one.
class TNodeSourceAutoFillCounter : public TNodeSourceAutoFill {
public:
    TNodeSourceAutoFillCounter() : TNodeSourceAutoFill(TNodeSourceType::nsAutoFillCounter, {""}) {}

    /// Field names joined by "+".
    const AnsiString& CountedNode() const { return Item(0); }

    void Read(ValueReader& reader) override;
    void Write(ValueWriter& writer) const override;
    void ReadItems(std::vector<AnsiString> items) override;
    std::vector<AnsiString> Items() const override { return {"NodeData", CountedNode()}; }
};

/// The next number of a sequence that is kept in the settings.
class TNodeSourceAutoFillIncrement : public TNodeSourceAutoFill {
public:
    TNodeSourceAutoFillIncrement() : TNodeSourceAutoFill(TNodeSourceType::nsAutoFillIncr, {""}) {}

    const AnsiString& Num() const { return Item(0); }
};

/// The next number of a sequence that starts anew whenever the converter file is loaded.
class TNodeSourceAutoFillIncrementLocal : public TNodeSourceAutoFill {
public:
    TNodeSourceAutoFillIncrementLocal() : TNodeSourceAutoFill(TNodeSourceType::nsAutoFillIncrLocal, {}) {}

    int Next() { return ++value_; }

private:
    int value_ = 0;
};

/// The result of the rule's own script, in content version 1.
class TNodeSourceFillFree : public TNodeSourceAutoFill {
public:
    TNodeSourceFillFree() : TNodeSourceAutoFill(TNodeSourceType::nsFillFree, {""}) {}

    const AnsiString& MapFun() const { return Item(0); }
};

/// The result of a function of the global script, from content version 2 on.
class TNodeSourceFillFree2 : public TNodeSourceAutoFill {
public:
    TNodeSourceFillFree2() : TNodeSourceAutoFill(TNodeSourceType::nsFillFree, {"", ""}) {}

    const AnsiString& MapFunc() const { return Item(0); }
    const AnsiString& CheckFunc() const { return Item(1); }

    void ReadItems(std::vector<AnsiString> items) override;
};

/// Reads a rule from a definition file. An unknown kind gives a plain `TNodeSource`.
std::unique_ptr<TNodeSource> ReadAndCreateNodeSource(ValueReader& reader, int contentVersion);
/// Reads a rule from its comma text; null for an empty text. Throws `EConvertError` when items are missing.
std::unique_ptr<TNodeSource> ReadAndCreateNodeSource(AnsiView text, int contentVersion);

void WriteNodeSource(ValueWriter& writer, const TNodeSource& source);
/// The comma text of a rule; "nsUndef" for none.
AnsiString WriteNodeSource(const TNodeSource* source);

} // namespace qx5
