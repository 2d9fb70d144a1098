/*
 * Checks how TFileCoder turns a file into DATA buffers, mostly against slow and simple models of
 * the same rule. Encode runs the real coder, Decode takes its buffers apart into records, and
 * CompressedBy, CompressedBlocks and PlainBlocks work out the expected bytes on their own. A
 * buffer is a "D" followed by subrecords, each led by a header byte: 128 ends the record, 64 marks
 * a run of one repeated byte, and the low six bits hold the count, hence the limit of 63. The
 * random inputs come from fixed seeds, so a failure can be repeated.
 */
#include "jobs/files/file_coder.h"

#include "common/support/core_fixture.h"
#include "platform/error.h"

#include <numeric>
#include <random>

namespace qx5 {
namespace {

using enum TOdetFileFormat;
using Strings = std::vector<std::string>;

// Codes `data` from the byte offset `start` to its end and returns the buffers in order.
Strings Encode(const Bytes& data, const FileCoderOptions& options, std::int64_t start = 0) {
    MemoryStream file(data);
    TFileCoder coder(options);
    coder.StartCompRead(file, offDefault, start, file.Size());
    Strings blocks;
    // Empty input is complete before the first buffer, so the result is then an empty list and not
    // a lone "D".
    while (!coder.Complete())
        blocks.emplace_back(coder.FillDataBlock());
    return blocks;
}

/// The records of DATA buffers, as RFC 5024, 7.2 describes them.
Strings Decode(const Strings& blocks, std::size_t bufferSize) {
    Strings records;
    // Lives outside the loop over the buffers because a record may begin in one buffer and end in
    // a later one.
    std::string record;
    for (const std::string& block : blocks) {
        EXPECT_LE(block.size(), bufferSize);
        EXPECT_EQ(block.at(0), 'D');
        for (std::size_t at = 1; at < block.size();) {
            // The cast matters where char is signed: a header such as 0xC1 would be negative and
            // give a wrong count.
            const auto header = static_cast<unsigned char>(block[at++]);
            // In a run `at` stays on the one repeated byte, which the line after the loop steps
            // over; in plain data it advances with each byte. A header of 69 (64 + 5) and a "D"
            // give "DDDDD".
            for (int i = 0; i < header % 64; ++i)
                record += block.at(header & 64 ? at : at++);
            at += header & 64 ? 1 : 0;
            if (header & 128)
                records.push_back(std::exchange(record, {}));
        }
    }
    // Something left here means that the last subrecord did not end its record.
    EXPECT_EQ(record, "");
    return records;
}

TEST(FileCoder, EveryFormatIsReadBack) {
    std::minstd_rand random;
    Strings lines(3000);
    Bytes text;
    for (std::string& line : lines) {
        // Lines are 0 to 200 bytes long, no longer than the record length of 200 used below, so
        // offVariable gives each line back as one record. Four letters and repeats of up to 139
        // bytes make runs frequent.
        for (const std::size_t length = random() % 201; line.size() < length;)
            line.append(std::min(length - line.size(), random() % 9 ? 1 : random() % 140), 'a' + random() % 4);
        text += line + (random() % 2 ? "\r\n" : "\n");
    }
    // Fixed records are cut from the whole text, line ends included; the last one may be shorter.
    Strings fixed;
    for (std::size_t at = 0; at < text.size(); at += 200)
        fixed.push_back(text.substr(at, 200));

    for (const auto format : {offUnstructured, offText, offFixed, offVariable}) {
        for (const bool compression : {false, true}) {
            // With 128 bytes a long record has to span buffers; with 10000 many records share one.
            for (const std::size_t size : {128, 10000}) {
                SCOPED_TRACE(Format("format %d, compression %d, buffer %d", format, int{compression}, size));
                const Strings records = Decode(Encode(text, {format, size, 200, compression}), size);
                // Only these two formats have record bounds to compare. For the others the records
                // joined together must give the file.
                if (format == offFixed || format == offVariable)
                    EXPECT_TRUE(records == (format == offFixed ? fixed : lines));
                else
                    EXPECT_TRUE(std::accumulate(records.begin(), records.end(), Bytes()) == text);
            }
        }
    }
}

TEST(FileCoder, GivesTheExactBytes) {
    const FileCoderOptions packed{offUnstructured, 512, 0, true}, lines{offVariable, 512, 3};
    // 100 equal bytes become runs of 63 and 37: \177 is 64 + 63, and \345 is 128 + 64 + 37, the
    // last one ending the record.
    EXPECT_EQ(Encode(Bytes(100, 'A'), packed), Strings{"D\177A\345A"});
    // \3 leads three plain bytes, \105 is a run of 5 (64 + 5), and \201 is one plain byte with the
    // end of record (128 + 1).
    EXPECT_EQ(Encode("ABCDDDDDE", packed), Strings{"D\3ABC\105D\201E"});
    EXPECT_EQ(Encode("ABCDE", {}, 3), Strings{"D\202DE"});
    // CR, LF and CR LF each end a line, the pair only once. An empty line gives an empty record,
    // "FGHI" is split at the record length of 3, and the last line needs no line end.
    EXPECT_EQ(Decode(Encode("A\rB\r\nCDE\r\n\nFGHI", lines), 512), (Strings{"A", "B", "CDE", "", "FGH", "I"}));
    // With the last option set, \045 takes the place of LF as line end, alone or after CR, and
    // "\n" is ordinary data.
    EXPECT_EQ(Decode(Encode("A\r\045B\n\045", {offVariable, 512, 9, false, true}), 512), (Strings{"A", "B\n"}));
}

/// Compressed subrecords as the rule makes them, a byte at a time: three or more equal bytes become a run, other bytes
/// go plain up to where a run begins; at most 63 of either.
std::string CompressedBy(const Bytes& data) {
    std::string block = "D";
    // Two equal bytes do not count as a run: a header and the byte would take two bytes, which
    // saves nothing.
    const auto runAt = [&](std::size_t at) {
        return at + 2 < data.size() && data[at] == data[at + 1] && data[at] == data[at + 2];
    };
    for (std::size_t at = 0; at < data.size();) {
        std::size_t count = 1;
        if (runAt(at)) {
            while (count < 63 && at + count < data.size() && data[at + count] == data[at])
                ++count;
            block += static_cast<char>(count | 64);
            block += data[at];
        } else {
            // Stops just before a run, so that the run gets its own subrecord. What is left of a
            // long run is judged afresh: 65 equal bytes give a run of 63, and the other two go
            // plain.
            while (count < 63 && at + count < data.size() && !runAt(at + count))
                ++count;
            block += static_cast<char>(count);
            block += data.substr(at, count);
        }
        at += count;
    }
    return block;
}

TEST(FileCoder, FindsARunWhereverItBegins) {
    std::minstd_rand random;
    for (std::size_t offset = 0; offset < 80; ++offset) {
        for (const std::size_t length : {2, 3, 4, 9}) {
            Bytes data;
            // Neighbouring bytes are made to differ, so the data has no runs of its own before one
            // is put in.
            for (char previous = 0; data.size() < 200;) {
                char next = static_cast<char>(random());
                if (next == previous)
                    next = static_cast<char>(next + 1);
                data += previous = next;
            }
            // The byte after the run may happen to equal it and lengthen it. That does no harm,
            // since the expected bytes are worked out from the finished data.
            data.replace(offset, length, Bytes(length, data[offset]));
            SCOPED_TRACE(Format("run of %d at %d", length, offset));
            const Strings blocks = Encode(data, {offUnstructured, 10000, 0, true});
            // CompressedBy knows no buffer end, so the comparison holds only while all the data
            // fits one buffer.
            ASSERT_EQ(blocks.size(), 1u);
            const Strings records = Decode(blocks, 10000);
            ASSERT_EQ(std::accumulate(records.begin(), records.end(), Bytes()), data);
            Bytes expected = CompressedBy(data);
            // The last subrecord carries the end of record.
            std::size_t last = 1, at = 1;
            while (at < expected.size()) {
                last = at;
                const auto header = static_cast<unsigned char>(expected[at]);
                // Steps to the next header: a run is followed by one byte, plain data by as many
                // as the header says. No header carries 128 yet, so its value is the count.
                at += 1 + (header & 64 ? 1 : header);
            }
            expected[last] = static_cast<char>(expected[last] | 128);
            EXPECT_EQ(blocks[0], expected);
        }
    }
}

/// The same rule over many buffers: a subrecord that is not a run also ends where the buffer is full, and the last
/// subrecord of each buffer carries the end of record.
Strings CompressedBlocks(const Bytes& data, std::size_t bufferSize) {
    Strings blocks;
    std::string block = "D";
    std::size_t last = 0;
    const auto runAt = [&](std::size_t at) {
        return at + 2 < data.size() && data[at] == data[at + 1] && data[at] == data[at + 2];
    };
    for (std::size_t at = 0; at < data.size();) {
        // Leaves room for the header. With a buffer of 128, the first plain subrecord fills it to
        // 65 bytes and the next can take 62. The check at the end of the loop keeps two bytes
        // free, so the limit is at least 1.
        const std::size_t plainLimit = std::min<std::size_t>(63, bufferSize - block.size() - 1);
        std::size_t count = 1;
        last = block.size();
        if (runAt(at)) {
            // A run needs no look at the buffer's size: it takes two bytes whatever its length.
            while (count < 63 && at + count < data.size() && data[at + count] == data[at])
                ++count;
            block += static_cast<char>(count | 64);
            block += data[at];
        } else {
            while (count < plainLimit && at + count < data.size() && !runAt(at + count))
                ++count;
            block += static_cast<char>(count);
            block += data.substr(at, count);
        }
        at += count;
        // A buffer is closed when a header and one byte no longer fit. Each buffer ends its record
        // here, not just the last one.
        if (at == data.size() || block.size() + 2 > bufferSize) {
            block[last] = static_cast<char>(block[last] | 128);
            blocks.push_back(std::exchange(block, "D"));
        }
    }
    return blocks;
}

TEST(FileCoder, CompressesLargeFilesByTheSameRuleInEveryBufferAndFromARestart) {
    std::minstd_rand random;
    Bytes data;
    while (data.size() < 200'000) {
        const std::size_t length = random() % 5 ? random() % 3 + 1 : random() % 200;
        data.append(length, static_cast<char>(random() % 4 ? random() : 0));
    }
    for (const std::size_t size : {128, 1024, 2048, 10000}) {
        // A restart must give the same buffers as a file that begins at that offset.
        for (const std::int64_t start : {0, 1024 * 7}) {
            SCOPED_TRACE(Format("buffer %d, from %d", size, start));
            const Strings blocks = Encode(data, {offUnstructured, size, 0, true}, start);
            EXPECT_TRUE(blocks == CompressedBlocks(data.substr(start), size));
        }
    }
}

/// Uncompressed, each subrecord takes 63 bytes or what fits the buffer, and a buffer takes no subrecord of one byte.
Strings PlainBlocks(const Bytes& data, std::size_t bufferSize) {
    Strings blocks;
    std::string block = "D";
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t count = std::min({std::size_t{63}, bufferSize - block.size() - 1, data.size() - at});
        // Unlike compressed data, only the last subrecord of the file ends a record, so the whole
        // file is one record over all buffers.
        block += static_cast<char>(count | (at + count == data.size() ? 128 : 0));
        block += data.substr(at, count);
        at += count;
        // Room for a header and two bytes is needed to go on. With a buffer of 130, two full
        // subrecords make 129 bytes and the last byte stays unused.
        if (at == data.size() || block.size() + 3 > bufferSize)
            blocks.push_back(std::exchange(block, "D"));
    }
    return blocks;
}

/// Runs and plain stretches whose lengths come from `lengths`, each of a byte unlike its neighbours'.
Bytes Shaped(std::initializer_list<std::size_t> lengths, std::minstd_rand& random) {
    Bytes data;
    for (const std::size_t length : lengths) {
        for (std::size_t i = 0; i < length; ++i) {
            char next = static_cast<char>(random());
            // Draws again until the byte differs from the one before it, also across the border of
            // two stretches.
            while (!data.empty() && next == data.back())
                next = static_cast<char>(random());
            data += next;
        }
        if (length >= 3)
            data.replace(data.size() - length, length, length, data.back());
    }
    return data;
}

TEST(FileCoder, CodesShapedInputsByTheRuleAtEveryBufferSize) {
    std::minstd_rand random(7);
    Bytes alternating;
    for (int i = 0; i < 3000; ++i)
        alternating += i % 2 ? 'A' : 'B';
    Bytes pairs;
    // Gives "xxyyxxyy" and so on: many equal neighbours but never three, so all of it must go
    // plain.
    for (int i = 0; i < 3000; ++i)
        pairs += i % 4 < 2 ? 'x' : 'y';
    // The lengths lie around multiples of 63. Of 127, 128 and 129 equal bytes, two runs of 63
    // leave 1, 2 and 3: the first two remainders go plain, the third is a run again.
    const std::vector<std::pair<const char*, Bytes>> inputs{
        {"empty", ""},
        {"one byte", "Q"},
        {"two equal bytes", "QQ"},
        {"three equal bytes", "QQQ"},
        {"a run of 63", Bytes(63, 'r')},
        {"a run of 64", Bytes(64, 'r')},
        {"a run of 65", Bytes(65, 'r')},
        {"a run of 127, 128 and 129", Bytes(127, 'a') + Bytes(128, 'b') + Bytes(129, 'c')},
        {"runs of 62 to 66 between plain bytes", Shaped({5, 62, 1, 63, 2, 64, 3, 65, 4, 66, 5}, random)},
        {"alternating bytes", alternating},
        {"pairs", pairs},
        {"random", Shaped({20'000}, random)},
        {"a run at each buffer's end",
         [&] {
             Bytes data;
             for (const std::size_t plain : {1021, 1019, 1018, 125, 124, 2045, 9996})
                 data += Shaped({plain, 3}, random) + Shaped({7, 70}, random);
             return data;
         }()},
    };
    for (const auto& [what, data] : inputs) {
        // Sizes one byte apart change how much room is left at a buffer's end, which decides
        // whether another subrecord is begun.
        for (const std::size_t size : {128, 129, 130, 1024, 2048, 10000}) {
            SCOPED_TRACE(Format("%s, buffer %d", what, size));
            EXPECT_TRUE(Encode(data, {offUnstructured, size, 0, true}) == CompressedBlocks(data, size));
            // The same input at a restart point, where the runs fall elsewhere in the buffers.
            if (data.size() > 5) {
                EXPECT_TRUE(Encode(data, {offUnstructured, size, 0, true}, 5) ==
                            CompressedBlocks(data.substr(5), size));
            }
            EXPECT_TRUE(Encode(data, {offUnstructured, size}) == PlainBlocks(data, size));
        }
    }
}

TEST(FileCoder, ARandomSweepCodesByTheRuleAndDecodesToTheInput) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::minstd_rand random(seed);
        Bytes data;
        // The size can come out as 0, which covers the empty file, and the last piece may take the
        // data past it.
        for (const std::size_t size = random() % 40'000; data.size() < size;) {
            const std::size_t length = random() % 4 ? random() % 5 + 1 : random() % 150;
            data.append(length, static_cast<char>(random() % 3 ? random() : random() % 2));
        }
        const std::size_t size = 128 + random() % 2000;
        SCOPED_TRACE(Format("seed %d, buffer %d, %d bytes", seed, size, data.size()));
        const Strings blocks = Encode(data, {offUnstructured, size, 0, true});
        ASSERT_TRUE(blocks == CompressedBlocks(data, size));
        // Decoding checks the result without the model, so a mistake that coder and model had in
        // common would still show.
        const Strings records = Decode(blocks, size);
        ASSERT_EQ(std::accumulate(records.begin(), records.end(), Bytes()), data);
    }
}

TEST(FileCoder, AFileThatShrankIsAnError) {
    MemoryStream file("short");
    TFileCoder coder({});
    // The stream holds 5 bytes but 100 are announced. Starting succeeds; the error comes when the
    // buffer is filled, so a short file cannot pass for a whole one.
    coder.StartRead(file, offDefault, 0, 0, 100);
    EXPECT_THROW(coder.FillDataBlock(), EStreamError);
}

TEST(FileCoder, ReceivedNamesBecomeUsable) {
    const test::CoreServices core;
    // Slash, backslash, colon, line feed and quote each become one underscore. Dots stay, but
    // without separators ".." no longer leads to another folder.
    EXPECT_EQ(TFileCoder::CheckFileName("../a\\b:\n\""), ".._a_b___");
    // Each of these names must be refused as it stands, and GetNextFileName must turn it into one
    // that is accepted, even the empty name.
    for (const char* name : {"", ".", "..", "extfileflags.ini", "~Restart.info", "BACKUP"}) {
        EXPECT_FALSE(TFileCoder::IsUsableFileName(name)) << name;
        EXPECT_TRUE(TFileCoder::IsUsableFileName(TFileCoder::GetNextFileName(name))) << name;
    }
}

} // namespace
} // namespace qx5
