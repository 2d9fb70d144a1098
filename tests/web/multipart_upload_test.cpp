/*
 * Feeds handwritten multipart/form-data bodies to the upload parser and checks the two things it
 * produces: the parameter lines and the files in the target folder. Parse drives one upload from
 * the first write to Finish and returns its lines. A field gives "name=value" and a stored file
 * "upload_N=name", both percent-encoded, so the tests decode a line before they compare unusual
 * names. Every test works in its own temporary folder, which makes leftovers visible.
 */
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/files.h"
#include "web/multipart_upload.h"
#include "web/request_response.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

/// Feeds the body in pieces of `step` bytes, so that every boundary falls between two writes somewhere.
std::vector<std::string> Parse(const Path& folder, std::string_view boundary, std::string_view body, std::size_t step) {
    MultipartUpload upload(std::string(boundary), folder);
    for (std::size_t at = 0; at < body.size(); at += step)
        upload.Write(body.substr(at, step));
    // A body that simply stops can be recognised only at the end of the input, so Finish has to
    // come before the lines are read.
    upload.Finish();
    return upload.Lines();
}

TEST(MultipartUpload, FilesAndFieldsArriveWhateverTheWritesAreLike) {
    // The text before the first delimiter and after the last one must not show up anywhere. "--not
    // the boundary" starts like a delimiter and has to end up in the file after all. The two
    // binary bytes need an explicit length, since a plain literal would end at the zero byte.
    const std::string body =
        std::string(
            "preamble\r\n--b\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nup load\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"C:\\\\Users\\\\x\\\\a;b \xc3\xa4 50%.txt\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\nline 1\r\n--not the boundary\r\n\r\n"
            "--b\r\ncontent-disposition: form-data; name=\"g\"; filename=\"second.bin\"\r\n\r\n") +
        std::string("\0\1", 2) + "\r\n--b--\r\nepilogue";
    // With step 1 every delimiter is split at each of its bytes; 4096 is more than the whole body,
    // which then arrives in one write.
    for (const std::size_t step : {1UL, 3UL, 7UL, 4096UL}) {
        const test::TempDir folder;
        const std::vector<std::string> lines = Parse(folder.Get(), "b", body, step);
        ASSERT_EQ(lines.size(), 3U) << step;
        EXPECT_EQ(lines[0], "action=up%20load");
        // Only the part after the last backslash is kept of the client's path. Numbers count files
        // alone: the field "action" before it takes none, so this is upload_0.
        EXPECT_EQ(UrlDecode(lines[1]), "upload_0=a;b \xc3\xa4 50%.txt") << "the name reaches the module unchanged";
        EXPECT_EQ(lines[2], "upload_1=second.bin");
        // The line break directly before a delimiter belongs to the delimiter. The file's text is
        // followed by two, so the first stays in the file.
        EXPECT_EQ(test::Slurp(folder / "a;b \xc3\xa4 50%.txt"), "line 1\r\n--not the boundary\r\n") << step;
        EXPECT_EQ(test::Slurp(folder / "second.bin"), std::string("\x00\x01", 2));
    }
}

TEST(MultipartUpload, TheBoundaryIsReadQuotedOrNot) {
    EXPECT_EQ(MultipartUpload::BoundaryOf("multipart/form-data; boundary=\"a;b c\""), "a;b c");
    EXPECT_EQ(MultipartUpload::BoundaryOf("multipart/form-data;boundary=xyz; charset=utf-8"), "xyz");
    EXPECT_FALSE(MultipartUpload::BoundaryOf("multipart/form-data"));
}

TEST(MultipartUpload, AHostileNameIsStoredUnderItsSafeBareName) {
    // Quotes that the client left unescaped stay part of the name, as the part's end tells.
    const std::pair<std::string, std::string> cases[] = {
        {"\"><script>alert(1)</script>.txt", "script>.txt"},
        {"a\"b.txt", "a\"b.txt"},
        {"%22><img src=x>.txt", "%22><img src=x>.txt"},
    };
    // In the first name the last slash is the one in "</script>", so the bare name is
    // "script>.txt". The "%22" of the third is not decoded.
    for (const auto& [sent, stored] : cases) {
        const test::TempDir folder;
        const std::string body =
            "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + sent + "\"\r\n\r\nx\r\n--b--\r\n";
        const std::vector<std::string> lines = Parse(folder.Get(), "b", body, 3);
        ASSERT_EQ(lines.size(), 1U) << sent;
        EXPECT_EQ(UrlDecode(lines[0]), "upload_0=" + SafeFileName(stored)) << sent;
        EXPECT_EQ(test::Slurp(folder / SafeFileName(stored)), "x") << sent;
    }
}

TEST(MultipartUpload, NamesThatLeadNowhereStoreNothing) {
    const test::TempDir folder;
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"..\"\r\n\r\nx\r\n"
                             "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"dir/.\"\r\n\r\ny\r\n--b--";
    // Both names come down to dots. Such a part is skipped without an error, and the closing
    // delimiter needs no line break after it.
    EXPECT_TRUE(Parse(folder.Get(), "b", body, 5).empty());
    EXPECT_TRUE(ListFolder(folder.Get(), "*", {.files = true, .folders = true, .internalNames = true}).empty());
}

TEST(MultipartUpload, ABrokenBodyFailsAndLeavesNoPartialFile) {
    const std::string cases[] = {
        "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nhalf of it",
        "--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--",
        "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",
        "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n" + std::string(10000, 'h'),
        "no boundary at all",
    };
    for (const std::string& body : cases) {
        const test::TempDir folder;
        // The exception has already destroyed the upload when the folder is listed, so whatever
        // its destructor removes is gone by then.
        EXPECT_THROW(Parse(folder.Get(), "b", body, 4), EODHTTPException) << body.substr(0, 60);
        EXPECT_TRUE(ListFolder(folder.Get(), "*", {.files = true, .folders = false, .internalNames = true}).empty())
            << body.substr(0, 60);
    }
}

} // namespace
} // namespace qx5
