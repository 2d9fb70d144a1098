#pragma once

#include "packages/package.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"

#include <map>
#include <set>

namespace qx5 {

/// Reading: the text of every stream field that a portable document carries inline is decoded as it is parsed, into
/// a file beside the store's data files, and hashed on the way. A field then takes its file; a local save of the
/// package renames it into a data file instead of copying it. What no field takes vanishes with this object. Where the
/// data is skipped, the text goes nowhere and the fields get no data.
class InlineStreams {
public:
    struct Decoded {
        std::unique_ptr<Stream> data;
        std::string sha1; ///< lower-case hexadecimal
    };

    InlineStreams(const ElementFactory& kinds, InlineData mode);
    InlineStreams(const InlineStreams&) = delete;
    InlineStreams& operator=(const InlineStreams&) = delete;
    ~InlineStreams();

    /// For the parser: where the text of `element` goes, or none when it belongs in the tree.
    Sink* SinkFor(const XmlNode& element);
    /// The data of a stream field's element, once; none when its text was not taken while parsing.
    std::optional<Decoded> Take(const XmlNode& element);
    /// The file under `stream` when it holds decoded data that no data file has taken yet.
    static DurableFile* Pending(Stream* stream);

private:
    class Decoder;

    bool IsStreamField(const std::string& kindTag, const std::string& fieldTag);

    const ElementFactory& kinds_;
    const InlineData mode_;
    std::map<std::string, std::set<std::string>> streamFields_; ///< by kind tag
    std::map<const void*, std::unique_ptr<Decoder>> decoders_;  ///< by element node
    std::unique_ptr<Sink> discard_;
};

/// Writing: a portable document is built with a short mark in place of each inline stream; this sink, between the
/// document writer and the file, puts each stream there as base64, read block by block.
class TPackage::Inlining final : public Sink {
public:
    explicit Inlining(Sink& next);

    std::string Place(Stream& data);
    void Write(BytesView data) override;
    /// Passes on what is held back; the document is complete after it.
    void Finish();

private:
    void WriteStream(Stream& data);

    Sink& next_;
    std::string mark_; ///< random for each document, so that no data can stand for it
    std::vector<Stream*> streams_;
    std::string pending_;
};

} // namespace qx5
