/*
 * Checks how CMS compressed data is written, parsed and unpacked. Expected messages are put
 * together byte by byte with the BER helpers, so writer and reader are tested against the encoding
 * and not only against each other. Loading a message checks its structure alone; damage in the
 * zlib data shows only on decompression, as an exception.
 */
#include "platform/compression.h"
#include "security/cms/cms_compression.h"
#include "security/cms/cms_message.h"
#include "security/cms/cms_syntax.h"
#include "security/support/ber_builder.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using enum CmsResult;

const Bytes kZlib = Seq(ber::ObjectId(cms::kZlibCompress));

// The content comes already encoded. The defaults make a sound message, so a test can spoil one
// part and leave the others intact.
Bytes Message(BytesView content, const Bytes& algorithm = kZlib, int version = 0, std::string_view type = cms::kData) {
    return ContentInfo(cms::kCompressedData,
                       Seq(ber::SmallInteger(version) + algorithm + Seq(ber::ObjectId(type) + Tagged(0, content))));
}

// Takes bytes that count as compressed already. Pieces of 100 bytes do not fit the chunks of the
// output, so the writer has to gather them itself.
Bytes Wrapped(BytesView compressed) {
    MemoryStream message;
    CompressedDataWriter writer(message);
    for (std::size_t at = 0; at < compressed.size(); at += 100)
        writer.Write(compressed.substr(at, 100));
    writer.Finish();
    return message.Data();
}

Bytes Repeated(BytesView part, int times) {
    Bytes all;
    while (times-- > 0)
        all += part;
    return all;
}

TEST(CompressedData, IsWrittenInTheChunksThatPartnersKnow) {
    const Bytes head = Hex("3080 060B2A864886F70D0109100109 A080 3080 020100 300D060B2A864886F70D0109100308"
                           "3080 06092A864886F70D010701 A080 2480");
    // Six end-of-contents marks of two bytes, one for each length 80 opened in the head.
    const Bytes tail(12, '\0');
    // The 521 bytes come out as chunks of 2, 512 and 7, with the lengths 02, 820200 and 07. Empty
    // input still yields one empty chunk.
    const Bytes data = Noise(2 + 512 + 7);
    EXPECT_EQ(Wrapped(data), head + Hex("0402") + data.substr(0, 2) + Hex("04820200") + data.substr(2, 512) +
                                 Hex("0407") + data.substr(514) + tail);
    EXPECT_EQ(Wrapped(""), head + Hex("0400") + tail);
}

TEST(CompressedData, IsReadInEveryEncoding) {
    const Bytes data = Noise(2'000'000);
    const Bytes chunks = Octets(data.substr(0, 1'000'000)) + Octets("") + Octets(data.substr(1'000'000));
    // The forms are: streamed, one string, bytes after the end, chunks of known length, chunks
    // nested without length, and an algorithm without its enclosing sequence.
    for (const Bytes& encoded :
         {Wrapped(data), Message(Octets(data)), Message(Octets(data)) + "trailing bytes",
          Message(ber::Element(0x24, chunks)), Message(Indefinite(0x24, Indefinite(0x24, chunks))),
          Message(Octets(data), ber::ObjectId(cms::kZlibCompress))}) {
        MemoryStream input(encoded);
        TCMSMessage message;
        ASSERT_EQ(message.LoadFromStream(input), Ok);
        // Comparing inside EXPECT_TRUE keeps two million bytes out of the failure message.
        EXPECT_TRUE(message.CompressedStream().ReadAll() == data);
    }
}

TEST(CompressedData, EachFaultHasItsCode) {
    const Bytes good = Message(Octets("zz"));
    // Some cases need their exact shape. In "length beyond the parent" the added bytes satisfy the
    // length within the input, so only the parent's end can expose it. "nested without end"
    // demands a parser that survives 100,000 levels.
    const std::tuple<const char*, Bytes, CmsResult> cases[] = {
        {"empty", "", NoData},
        {"cut", good.substr(0, good.size() - 1), InvalidAsnData},
        {"cut in the last end-of-contents", Wrapped("zz").substr(0, Wrapped("zz").size() - 1), InvalidAsnData},
        {"length beyond the input", Hex("3088 7FFFFFFFFFFFFFFF 0600"), InvalidAsnData},
        {"length beyond the parent", Message(Hex("0410 7A7A")) + Bytes(32, 'x'), InvalidAsnData},
        {"nested without end", Message(Repeated(Hex("2480"), 100'000)), InvalidAsnData},
        {"no string among the chunks", Message(Indefinite(0x24, ber::SmallInteger(1))), InvalidAsnData},
        {"primitive", Octets("x"), InvalidContentInfo},
        {"no content type", Seq(ber::SmallInteger(1)), InvalidContentInfo},
        {"empty wrapper", ContentInfo(cms::kCompressedData, ""), InvalidContentInfo},
        {"enveloped", ContentInfo(cms::kEnvelopedData, Seq("")), UnknownDataType},
        {"signed", ContentInfo(cms::kSignedData, Seq("")), InvalidSignedData},
        {"no content", Seq(ber::ObjectId(cms::kCompressedData)), InvalidCompressedData},
        {"version", Message(Octets("zz"), kZlib, 1), InvalidCompressedDataVersion},
        {"algorithm", Message(Octets("zz"), Seq(ber::ObjectId("1.2.3"))), InvalidCompressedAlgorithm},
        {"inner type", Message(Octets("zz"), kZlib, 0, cms::kSignedData), InvalidCompressedData},
    };
    for (const auto& [name, encoded, expected] : cases) {
        MemoryStream input(encoded);
        EXPECT_EQ(TCMSMessage().LoadFromStream(input), expected) << name;
    }
}

TEST(CompressedData, RoundTripsAndReportsDamageInside) {
    const Bytes data = Noise(300'000) + Bytes(300'000, 'a');
    MemoryStream plain(data), packed, unpacked;
    CmsCompress(plain, packed);
    // The noise does not shrink, while the equal letters nearly vanish; the rest of the margin is
    // for chunk headers.
    EXPECT_LT(packed.Size(), 310'000);
    // Writing left the position at the end, so reading must start over.
    packed.Seek(0);
    ASSERT_EQ(CmsDecompress(packed, unpacked), Ok);
    EXPECT_TRUE(unpacked.Data() == data);

    MemoryStream damaged(Message(Octets("no zlib data")));
    EXPECT_THROW(CmsDecompress(damaged, unpacked), ECompressionError);
}

} // namespace
} // namespace qx5::test
