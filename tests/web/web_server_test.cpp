/*
 * Starts the real web server inside the test process and checks what a caller gets from it over a
 * socket. Most tests follow one path: a WebClient or a raw Exchange sends a request, then the
 * status, fields and body of the answer are compared, often together with the log and the
 * partners' folders on disk. WebClient carries the session cookie and the token from request to
 * request; Exchange sends exactly the bytes given, for requests that a browser would not form.
 * Tests of the listener itself stop the fixture's server and run one of their own from its
 * configuration.
 */
#include "channels/status_monitor.h"
#include "common/folders/dir_manager.h"
#include "jobs/list/job_list.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/system_info.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/support/test_pki.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/modules/mod_monitor.h"
#include "web/session_folders.h"
#include "web/support/web_fixture.h"
#include "web/web_settings.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace qx5 {
namespace {

using test::Exchange;
using test::RawAnswer;
using test::WebClient;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives the suite its name and adds nothing to the fixture. GoogleTest builds a new object for
// each test, so users, partners, log and server start afresh and no test depends on what another
// left behind.
class WebServer : public test::WebTest {};

// Joins the parts of a request and adds the blank line that ends the head. Each field in `fields`
// must bring its own line end, and a body is appended without a Content-Length, so the caller
// states the length, or leaves it out on purpose as the protocol tests do.
std::string Request(std::string_view line, std::string_view fields = "Host: qx5\r\n", std::string_view body = {}) {
    return std::string(line) + "\r\n" + std::string(fields) + "\r\n" + std::string(body);
}

// The fixture's server is stopped and a second one runs from its configuration, so the failures
// set through Faults() reach that one. A status of 0 is the initial value in RawAnswer and means
// that the connection closed with no answer on it.
TEST_F(WebServer, NoFailureToAcceptOrToStartAThreadEndsTheListenerOrKeepsTheSocket) {
    Server().Stop();
    THTTPServerConfig config = Server().Config();
    config.idleThreads = 0; // a thread for each call, which must start
    TODHTTPServer server(config);
    server.Start();
    const auto status = [&] {
        return test::Exchange(server.Port(), "GET /index.html HTTP/1.1\r\nHost: qx5\r\n\r\n").status;
    };
    // An armed failure is met once: nothing disarms it, yet the last call of this test is answered
    // again. The order matters, because each expectation belongs to the failure armed just before
    // it.
    Faults().Fail(ListenerStep::Accept, ECONNABORTED);
    EXPECT_NE(status(), 0) << "a call that could not be taken waits for the next one";
    Faults().Fail(ListenerStep::Accept, EMFILE);
    EXPECT_EQ(status(), 0) << "descriptors ran out: the caller is turned away";
    // Reaches the listener only because idleThreads is 0. With a waiting thread the call would be
    // served without starting one, as the next test shows, and the failure would stay armed.
    Faults().Fail(ListenerStep::StartThread, EAGAIN);
    EXPECT_EQ(status(), 0) << "without a thread the caller is closed unanswered, not kept";
    EXPECT_NE(status(), 0) << "the listener backed off and takes calls again";
    EXPECT_TRUE(server.Running());
}

// Uses the injected thread failure as a probe: if a call is answered while starting a thread would
// fail, then no thread was started for it. With idleThreads at 1, one finished thread stays to
// take the next call.
TEST_F(WebServer, AThreadThatWaitsTakesTheNextCallAndWhenNoneWaitsOneIsStarted) {
    Server().Stop();
    THTTPServerConfig config = Server().Config();
    config.idleThreads = 1;
    TODHTTPServer server(config);
    server.Start();
    const auto status = [&] { return Exchange(server.Port(), Request("GET /index.html HTTP/1.1")).status; };
    ASSERT_EQ(status(), 200);
    // The caller has its answer before the thread is back to waiting, so the count may lag behind.
    // Without this wait the next call could find no waiting thread, need a new one and run into
    // the failure armed below.
    ASSERT_TRUE(test::WaitUntil([&] { return server.WaitingThreads() == 1; }));
    Faults().Fail(ListenerStep::StartThread, EAGAIN);
    EXPECT_EQ(status(), 200) << "the thread of the call before served it: none had to start";
    ASSERT_TRUE(test::WaitUntil([&] { return server.WaitingThreads() == 1; }));
    // A caller who says nothing holds the waiting thread, so that the next call needs a thread of its own.
    const FileDescriptor stalled = ConnectTcp(test::LoopbackAddress(), server.Port(), std::chrono::seconds(10));
    // Connecting is not enough: the thread must have picked up the silent connection before the
    // next call comes, or that call might still find it waiting and be served.
    ASSERT_TRUE(test::WaitUntil([&] { return server.WaitingThreads() == 0; }));
    // The failure armed earlier was not used up, since no thread had to start. Arming it again
    // leaves one failure, not two: the first call after this is closed and the second is answered.
    Faults().Fail(ListenerStep::StartThread, EAGAIN);
    EXPECT_EQ(status(), 0) << "every thread busy and none could start: the caller is closed unanswered";
    EXPECT_EQ(status(), 200) << "the next call gets a thread again";
    EXPECT_TRUE(server.Running());
}

// Covers three states a connection thread can be in when the server goes away: waiting for a call,
// holding a caller who sent nothing, and holding one who sent a request line but not the rest of
// the head.
TEST_F(WebServer, ItsEndClosesOpenConnectionsAndEndsTheThreadsThatWait) {
    Server().Stop();
    auto server = std::make_unique<TODHTTPServer>(Server().Config());
    server->Start();
    for (int call = 0; call < 4; ++call)
        ASSERT_EQ(Exchange(server->Port(), Request("GET /index.html HTTP/1.1")).status, 200);
    // Makes sure that there is a waiting thread for the destructor to wake; otherwise the time
    // measured below would say nothing about such threads.
    ASSERT_TRUE(test::WaitUntil([&] { return server->WaitingThreads() > 0; }));
    const FileDescriptor stalled = ConnectTcp(test::LoopbackAddress(), server->Port(), std::chrono::seconds(10));
    const FileDescriptor halfway = ConnectTcp(test::LoopbackAddress(), server->Port(), std::chrono::seconds(10));
    // The 16 bytes are the 14 characters of the request line and its line end. The blank line that
    // would finish the head is never sent, so the server is left in the middle of reading.
    ASSERT_GT(::send(halfway.Get(), "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 0);
    const auto begun = std::chrono::steady_clock::now();
    server.reset(); // waiting threads would else wait half a minute for a call
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    char byte = 0;
    // recv gives 0 for an orderly close and -1 for an error such as a reset, and both count as
    // ended here. Only a 1, a byte of some answer, would fail the test.
    EXPECT_LE(::recv(stalled.Get(), &byte, 1, 0), 0) << "closed unanswered";
    EXPECT_LE(::recv(halfway.Get(), &byte, 1, 0), 0);
}

// The limit counts connections whose request has not been read yet, per source address. The test
// fills it from one address, then shows that another address is unaffected and that a place is
// freed by reading a request, not by closing the connection.
TEST_F(WebServer, CallersWhoSayNothingTakeTheirAddressesPlacesOnlyAndTheNextFromThereWaitsForOne) {
    // Callers from one address who have not sent their request hold every place that address has.
    const std::string crowded = "127.35.1.1";
    std::vector<FileDescriptor> silent;
    // Fills the address exactly to its limit. Taking the constant from the server keeps the test
    // right when the limit is changed.
    for (std::size_t n = 0; n < TODHTTPServer::kWaitingPerAddress; ++n)
        silent.push_back(test::ConnectFrom(crowded, Port()));
    const std::string request = Request("GET /index.html HTTP/1.1");
    // Sends the whole request on a connection that is already open. A short send counts as a
    // failure, since the server would then wait for the rest and the connection would go on
    // holding its place.
    const auto ask = [&](const FileDescriptor& connection) {
        return ::send(connection.Get(), request.data(), request.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(request.size());
    };
    // The next one from there waits for a place of its address, without a thread, instead of being closed.
    const FileDescriptor next = test::ConnectFrom(crowded, Port());
    // The request is already in the socket when the place comes free, so the answer expected
    // further down needs no more action from this caller.
    ASSERT_TRUE(ask(next));
    EXPECT_EQ(Exchange(Port(), request, "127.35.2.1").status, 200) << "a caller from another address is served";
    // One silent caller now speaks. Reading its request frees one place, which the waiting
    // connection takes; the other silent ones keep theirs until the test ends.
    ASSERT_TRUE(ask(silent.back()));
    char byte = 0;
    // One byte is enough to tell an answer from a close, which would give 0. The rest of the
    // answer is left unread.
    EXPECT_EQ(::recv(silent.back().Get(), &byte, 1, 0), 1) << "its answer";
    EXPECT_EQ(::recv(next.Get(), &byte, 1, 0), 1) << "the one that waited has the place that the request freed";
    EXPECT_EQ(Exchange(Port(), request, crowded).status, 200) << "a caller whose request was read holds no place";
}

TEST_F(WebServer, TheConnectionsOfTwoBrowsersBehindOneAddressAreAllAnswered) {
    // Each opens six at once and sends its requests as its handshakes and its turn allow, later.
    const std::string office = "127.35.3.1";
    // Twelve connections stand for two browsers with six each. None of them has sent anything when
    // the thirteenth call is made from the same address, and that call must still be answered.
    std::vector<FileDescriptor> browsers;
    for (int n = 0; n < 12; ++n)
        browsers.push_back(test::ConnectFrom(office, Port()));
    EXPECT_EQ(Exchange(Port(), Request("GET /index.html HTTP/1.1"), office).status, 200)
        << "a call after them, from the same address";
    const std::string request = Request("GET /index.html HTTP/1.1");
    // The requests go out one by one in the order of connecting, each only after the answer before
    // it has begun. A connection that the server had closed meanwhile would fail at the send or at
    // the recv.
    for (const FileDescriptor& connection : browsers) {
        ASSERT_EQ(::send(connection.Get(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char byte = 0;
        EXPECT_EQ(::recv(connection.Get(), &byte, 1, 0), 1) << "its answer";
    }
}

// Walks through a whole session in order: first page, refused login, login, greeting, logout. Each
// step uses the cookie that the step before left in the client, so the steps cannot be rearranged.
TEST_F(WebServer, AGuestLogsInWithAFormWhoseBlankCameAsPlusAndLandsOnTheGreeting) {
    WebClient client = Client();
    const RawAnswer start = client.Get("/");
    EXPECT_EQ(start.status, 200);
    EXPECT_THAT(start.Field("Content-Type"), HasSubstr("text/html"));
    EXPECT_THAT(start.body, HasSubstr("name=\"pass\""));
    EXPECT_THAT(start.Field("Set-Cookie"), HasSubstr("!QX5HTTPClientSessionID="));
    EXPECT_THAT(start.Field("Set-Cookie"), HasSubstr("; HttpOnly; SameSite=Lax"));
    EXPECT_EQ(start.Field("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(start.Field("Content-Security-Policy"), "frame-ancestors 'self'");

    // In a form a plus stands for a blank, so this is read as "pw wort" and differs from the real
    // password in its last word only. The login further down sends "pw+word", which must be read
    // as "pw word".
    const RawAnswer wrong = client.Post("/user/login", "user=ann&pass=pw+wort");
    EXPECT_EQ(wrong.status, 401) << "the form that says the refusal keeps its status";
    EXPECT_THAT(wrong.body, HasSubstr("Unknown user or user-password combination invalid"));
    EXPECT_THAT(wrong.body, HasSubstr("name=\"pass\"")) << "said on the form";
    EXPECT_THAT(wrong.body, HasSubstr("value=\"ann\"")) << "which keeps the name typed";
    EXPECT_TRUE(Log().Contains("Rejected login attempt from user \"ann\"."));

    // Kept so that the id handed out before the login can be tried afterwards. If the login went
    // on with the same id, whoever knew it beforehand would share the logged-in session.
    const std::string before = client.SessionCookie();
    const RawAnswer login = client.Post("/user/login", "user=ann&pass=pw+word");
    EXPECT_EQ(login.status, 302);
    EXPECT_EQ(login.Field("Location"), "/user/greeting");
    EXPECT_THAT(login.Field("Set-Cookie"), HasSubstr("; HttpOnly; SameSite=Lax"));
    EXPECT_NE(client.SessionCookie(), before) << "a new session id at the login";
    // Goes through Exchange because the client already carries the new cookie. The old id has to
    // be sent by hand to show that it leads to the login form.
    const RawAnswer known =
        Exchange(Port(), Request("GET /partnerdb/dir HTTP/1.1", "Host: qx5\r\nCookie: " + before + "\r\n"));
    EXPECT_EQ(known.Field("Location"), "/user/loginform") << "the id known before the login is worth nothing";
    const RawAnswer greeting = client.Get("/user/greeting");
    EXPECT_EQ(greeting.status, 200);
    EXPECT_THAT(greeting.body, HasSubstr("ann"));
    EXPECT_THAT(greeting.body, HasSubstr("/partnerdb/dir")) << "the menu of a logged-in user";

    // Cuts the logout link out of the page, from its start up to the closing quote, so the token
    // is the one the page really carries. The assertion stops the test if the link is missing, as
    // substr would throw on that position.
    const std::size_t link = greeting.body.find("/User/logout?token=");
    ASSERT_NE(link, std::string::npos);
    const RawAnswer logout = client.Get(greeting.body.substr(link, greeting.body.find('"', link) - link));
    EXPECT_EQ(logout.status, 302);
    // Only the presence of an expiry in the cookie is checked, not its date. That the session is
    // over is shown by the next request, which lands on the login form.
    EXPECT_THAT(logout.Field("Set-Cookie"), HasSubstr("Expires="));
    EXPECT_EQ(client.Get("/partnerdb/dir").Field("Location"), "/user/loginform");
}

// Three spellings of the same content type: with a parameter, in mixed case, and with a blank
// before the semicolon. A comparison of the whole field with the plain lower-case name would miss
// each of them, and the login would find no user.
TEST_F(WebServer, AFormIsReadWhateverTheCaseAndParametersOfItsType) {
    for (const std::string type :
         {"application/x-www-form-urlencoded; charset=UTF-8", "Application/X-WWW-Form-Urlencoded",
          "application/x-www-form-urlencoded ;charset=utf-8"}) {
        WebClient client = Client();
        // Fetches a page first so that there is a session cookie to send along. The login itself
        // is written by hand, because Post offers no way to choose the content type.
        client.Get("/");
        const std::string form = "user=ann&pass=pw+word";
        const RawAnswer login = Exchange(Port(), Request("POST /user/login HTTP/1.1",
                                                         "Host: qx5\r\nContent-Type: " + type +
                                                             "\r\nContent-Length: " + std::to_string(form.size()) +
                                                             "\r\nCookie: " + client.SessionCookie() + "\r\n",
                                                         form));
        EXPECT_EQ(login.status, 302) << type;
        EXPECT_EQ(login.Field("Location"), "/user/greeting") << type;
    }
}

// Two separate hurdles stand before a change: the token of the session and the origin of the
// request. The first loop spoils the token, the second keeps the right token and spoils the
// origin, and the end passes both, which proves that the requests would otherwise have worked.
TEST_F(WebServer, WithoutItsTokenOrFromAnotherSiteALoggedInSessionChangesNothing) {
    WebClient ann = LoggedIn("ann");
    const std::string token = ann.Token();
    ASSERT_EQ(token.size(), 32U);
    test::Spit(first_.inDir / "keep.txt", "kept");
    const std::string remove = "/partnerdb/delete?pid=" + first_.keyCode + "&file=keep.txt";
    const std::string upload =
        "--xx\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"forged.txt\"\r\n\r\n"
        "forged\r\n--xx--\r\n";
    // Without the token, as from a page of an earlier login, nothing is done and the browser is sent on.
    for (const std::string& sent : {std::string(), std::string(31, 'A') + "B", token.substr(1) + "x"}) {
        // The three values are no token, a made-up one of the right length (31 letters and one
        // more make 32), and the session's own token shifted by one character, again 32 long. So
        // neither the length nor a partial match is enough.
        ann.SetToken(sent);
        // The same token is tried by query, by form and by multipart upload, since each brings its
        // parameters in differently. A stale token gives a redirect, not the 403 that a foreign
        // origin gets below.
        EXPECT_EQ(ann.Get(remove).status, 302) << sent;
        EXPECT_EQ(ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode).status, 302) << sent;
        EXPECT_EQ(ann.PostMultipart("/odette/tempdir?action=upload", "xx", upload).status, 302) << sent;
    }
    EXPECT_TRUE(FileExists(first_.inDir / "keep.txt"));
    EXPECT_TRUE(Log().Contains("without its page's token."));

    const std::string cookie = "Cookie: " + ann.SessionCookie() + "\r\n";
    const std::string tokenQuery = "?token=" + token;
    // An unrelated host, the "null" that browsers send for a page without an origin of its own,
    // and the right host with the wrong scheme. The last one shows that the host name alone does
    // not make an origin the server's own.
    for (const std::string origin : {"http://evil.example", "null", "https://qx5"}) {
        const std::string fields = "Host: qx5\r\nOrigin: " + origin + "\r\n" + cookie;
        EXPECT_EQ(Exchange(Port(), Request("GET " + remove + "&token=" + token + " HTTP/1.1", fields)).status, 403)
            << origin;
        const std::string multipart = fields + "Content-Type: multipart/form-data; boundary=xx\r\nContent-Length: " +
                                      std::to_string(upload.size()) + "\r\n";
        EXPECT_EQ(Exchange(Port(),
                           Request("POST /odette/tempdir" + tokenQuery + "&action=upload HTTP/1.1", multipart, upload))
                      .status,
                  403)
            << origin;
    }
    EXPECT_TRUE(FileExists(first_.inDir / "keep.txt"));
    EXPECT_TRUE(Log().Contains("from another site (http://evil.example)."));
    // The folder need not exist when no upload got that far, and the directory iterator throws on
    // a missing folder, hence the check before the search.
    if (DirectoryExists(Root() / "webtemp")) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Root() / "webtemp"))
            EXPECT_NE(entry.path().filename(), "forged.txt");
    }

    // The same with the token, from the server's own pages.
    ann.SetToken(token);
    // Same request, token and cookie as the refused ones; only the origin differs. Without this
    // the test would also pass if deleting never worked at all.
    const RawAnswer same = Exchange(Port(), Request("GET " + remove + "&token=" + token + " HTTP/1.1",
                                                    "Host: qx5\r\nOrigin: http://qx5\r\n" + cookie));
    EXPECT_EQ(same.status, 200);
    EXPECT_FALSE(FileExists(first_.inDir / "keep.txt"));
}

// The redirect to the login form does not carry the page asked for, so the server has to remember
// it with the session. The query must survive as well: "type=sent" comes back after the login.
TEST_F(WebServer, AGuestSentToTheLoginFormComesBackToThePageItAskedFor) {
    WebClient client = Client();
    client.Get("/");
    const RawAnswer refused = client.Get("/partnerdb/dir?type=sent");
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.Field("Location"), "/user/loginform");
    const RawAnswer login = client.Post("/user/login", "user=ann&pass=pw%20word");
    EXPECT_EQ(login.Field("Location"), "/partnerdb/dir?type=sent");
}

// Looks at both ways in which request data could turn into page text: as a template tag in the
// path, and as markup in a parameter. Whatever the status, the body may show neither style sheet
// source nor the bold element unescaped.
TEST_F(WebServer, ErrorPagesCarryTheirStatusAndRequestDataNeverBecomesTemplateText) {
    WebClient client = Client();
    const struct {
        std::string_view target;
        int status;
    } cases[] = {
        {"/no/such/page", 404},
        {"/../secret.txt", 404},
        {"/rootrequest", 500},                    // a page that would frame itself for ever
        {"/%3C%25$include:index.xsl%25%3E", 404}, // a tag in the path stays a path
        {"/root%3C%25/user/loginform%25%3E", 404},
        {"/error/page?errtext=%3Cb%3Ex%3C/b%3E", 200}, // asked for directly, it is no error
    };
    // Each target is checked three ways. In the two with an encoded tag, %3C%25 and %25%3E decode
    // to the opening and closing marks of a template tag; if the path went through the template
    // step, the included sheet or the login form would appear in place of a 404.
    for (const auto& [target, status] : cases) {
        const RawAnswer answer = client.Get(target);
        EXPECT_EQ(answer.status, status) << target;
        EXPECT_THAT(answer.body, Not(HasSubstr("xsl:"))) << target;
        EXPECT_THAT(answer.body, Not(HasSubstr("<b>x</b>"))) << target;
    }
}

// Uses the remembered page of a guest as the carrier: %0d%0a in the path decodes to a line break,
// and the path returns in the Location field after the login. Written out decoded, it would end
// that field and begin another.
TEST_F(WebServer, ARedirectTargetCannotAddHeaders) {
    WebClient client = Client();
    client.Get("/");
    client.Get("/partnerdb/dir%0d%0aSet-Cookie:%20evil=1");
    const RawAnswer login = client.Post("/user/login", "user=ann&pass=pw%20word");
    EXPECT_EQ(login.status, 302);
    // The request had lower-case hex digits and the answer has upper-case ones, so the server
    // decoded the path and encoded it again instead of passing the text through.
    EXPECT_THAT(login.Field("Location"), HasSubstr("/partnerdb/dir%0D%0ASet-Cookie"));
    EXPECT_THAT(login.head, Not(HasSubstr("evil=1\r\n")));
}

TEST_F(WebServer, TheProtocolErrorsAreAnswered) {
    const std::string form = "Host: qx5\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    // Each row is a complete request as sent. An expected status of 0 stands for a connection
    // closed without an answer. The rows with a wrong length are refused from the head alone:
    // 1048577 is one byte more than 1 MiB, and no body follows it.
    const struct {
        std::string name;
        std::string request;
        int status;
    } cases[] = {
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"a request line without a blank", "GARBAGE\r\n\r\n", 0},
        {"a request line without a version", "GET /\r\n\r\n", 400},
        {"an authorization scheme other than Basic",
         Request("GET / HTTP/1.1", "Host: qx5\r\nAuthorization: Bearer abc\r\n"), 0},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 200},
        {"an unknown expectation", Request("GET / HTTP/1.1", "Host: qx5\r\nExpect: miracles\r\n"), 417},
        {"a body without a length", Request("POST /user/login HTTP/1.1", form, "user=ann"), 411},
        {"a form above 1 MiB", Request("POST /user/login HTTP/1.1", form + "Content-Length: 1048577\r\n"), 413},
        {"a negative length", Request("POST /user/login HTTP/1.1", form + "Content-Length: -5\r\n"), 400},
        {"a malformed chunk size", Request("POST / HTTP/1.1", form + "Transfer-Encoding: chunked\r\n", "zz\r\n"), 400},
        {"a chunked form that logs in",
         Request("POST /user/login HTTP/1.1", form + "Transfer-Encoding: chunked\r\n",
                 "8\r\nuser=ann\r\nf\r\n&pass=pw%20word\r\n0\r\n\r\n"),
         302},
        {"a method other than GET, HEAD and POST", Request("DELETE / HTTP/1.1"), 200},
    };
    // Each request has a connection of its own, so one that the server cut off cannot disturb the
    // next. The chunked login is split inside the form: 8 bytes "user=ann", then f, that is 15,
    // bytes "&pass=pw%20word", which must be joined before they are read.
    for (const auto& [name, request, status] : cases)
        EXPECT_EQ(Exchange(Port(), request).status, status) << name;

    // Here the client announces that it will wait but sends its 23 bytes at once. The status that
    // counts must be the final 302, not that of the interim answer.
    const RawAnswer proceeding =
        Exchange(Port(), Request("POST /user/login HTTP/1.1", form + "Content-Length: 23\r\nExpect: 100-continue\r\n",
                                 "user=ann&pass=pw%20word"));
    EXPECT_EQ(proceeding.status, 302);
}

// Only the head is sent and the body is held back. A server that read the body first would wait
// for the client while the client waits for the server, so the interim answer must come before any
// of the body is there.
TEST_F(WebServer, AnInterimContinueComesBeforeTheBodyIsRead) {
    const FileDescriptor socket = ConnectTcp(test::LoopbackAddress(), Port(), std::chrono::seconds(10));
    const std::string head =
        Request("POST /user/login HTTP/1.1", "Host: qx5\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                             "Content-Length: 23\r\nExpect: 100-continue\r\n");
    ASSERT_EQ(::send(socket.Get(), head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    char interim[25] = {};
    // MSG_WAITALL collects the 25 bytes even if they arrive in pieces: 21 for the status line and
    // 4 for its line end and the blank line. Asking for more would block, as the server now waits
    // for the body.
    ASSERT_EQ(::recv(socket.Get(), interim, sizeof interim, MSG_WAITALL), 25);
    EXPECT_EQ(std::string_view(interim, 25), "HTTP/1.1 100 Continue\r\n\r\n");
}

TEST_F(WebServer, StaticFilesAreServedAndAFreshCopyGets304) {
    const RawAnswer css = Exchange(Port(), Request("GET /style/site.css HTTP/1.1"));
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.Field("Content-Type"), "text/css");
    EXPECT_EQ(css.Field("Content-Disposition"), "inline");
    const std::string modified = css.Field("Last-Modified");
    ASSERT_FALSE(modified.empty());
    // The date is sent back exactly as it was received, so the test does not depend on its format
    // or on the age of the file. An equal date counts as fresh, and a 304 must come without a
    // body.
    const RawAnswer again = Exchange(
        Port(), Request("GET /style/site.css HTTP/1.1", "Host: qx5\r\nIf-Modified-Since: " + modified + "\r\n"));
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
}

// Covers who may ask and how much each one sees. The interface accepts Basic credentials as well
// as a logged-in session, and the rule that hides the service's account from limited users must
// hold for both ways.
TEST_F(WebServer, TheMonitoringApiAsksForBasicCredentialsAndAnswersInItsOrder) {
    RegisterStatusMonitor(GetServices(), false);
    // The module is added to a server that is already running, and the requests below reach it
    // without a restart.
    Server().ModuleController().RegisterModule(MonitorModuleClass(QX5Monitor()));
    const RawAnswer anonymous = Exchange(Port(), Request("GET /api/v1/monitor/all HTTP/1.1"));
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.Field("WWW-Authenticate"), "Basic realm=\"Velmora Software !QX5 API\"");
    // A request without credentials is the normal first step of Basic authentication and must not
    // fill the log. Only credentials that were sent and found wrong are recorded.
    EXPECT_FALSE(Log().Contains("Rejected basic auth"));
    const RawAnswer wrong =
        Exchange(Port(), Request("GET /api/v1/monitor/all HTTP/1.1",
                                 "Host: qx5\r\nAuthorization: Basic " + ToBase64("ann:nope") + "\r\n"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(Log().Contains("Rejected basic auth from user \"ann\"."));

    const RawAnswer all =
        Exchange(Port(), Request("GET /api/v1/monitor/all HTTP/1.1",
                                 "Host: qx5\r\nAuthorization: Basic " + ToBase64("ann:pw word") + "\r\n"));
    ASSERT_EQ(all.status, 200);
    EXPECT_THAT(all.Field("Content-Type"), HasSubstr("text/xml"));
    const XmlDocument xml = XmlDocument::Parse(all.body);
    // Collects the names of the sections as they stand in the document, because the order is part
    // of what is promised; looking up each section by its path would not notice a change of order.
    std::vector<std::string> order;
    for (const XmlNode& child : xml.SelectNode("/qx5/monitor").Elements())
        order.push_back(child.Name());
    EXPECT_EQ(order, (std::vector<std::string>{"health", "program", "environment", "networks"}));
    EXPECT_EQ(xml.SelectNodes("/qx5/monitor/networks/network").size(), 6U);
    EXPECT_EQ(xml.SelectNode("/qx5/monitor/networks/network[1]").Attribute("type"), "OFTP/ISDN");
    // The service's account, and whether it is root, only for a user who is not limited to some partners.
    EXPECT_EQ(xml.SelectNode("/qx5/monitor/environment/windows_user").Text(), GetUserName());
    // The element itself is the answer: it is there when the service runs as root and missing
    // otherwise. Comparing with geteuid lets the test pass under either account.
    EXPECT_EQ(static_cast<bool>(xml.SelectNode("/qx5/monitor/environment/windows_is_admin_user")), geteuid() == 0);
    const RawAnswer limited =
        Exchange(Port(), Request("GET /api/v1/monitor/all HTTP/1.1",
                                 "Host: qx5\r\nAuthorization: Basic " + ToBase64("lim:pw word") + "\r\n"));
    ASSERT_EQ(limited.status, 200);
    EXPECT_FALSE(XmlDocument::Parse(limited.body).SelectNode("/qx5/monitor/environment/windows_user"));
    // Shows that the environment section is still there for the limited user, with only the
    // account left out. Otherwise the check before it would also pass on an empty answer.
    EXPECT_TRUE(XmlDocument::Parse(limited.body).SelectNode("/qx5/monitor/environment/program_mode"));
    WebClient lim = LoggedIn("lim");
    EXPECT_THAT(lim.Get("/api/v1/monitor/all").body, Not(HasSubstr("windows_user")));
    EXPECT_THAT(LoggedIn("ann").Get("/api/v1/monitor/all").body, HasSubstr("windows_user"));

    // Naming a section in the path gives a document of the same shape with that section alone, so
    // its child count is 1 where the full answer has 4.
    const RawAnswer program =
        Exchange(Port(), Request("GET /api/v1/monitor/program HTTP/1.1",
                                 "Host: qx5\r\nAuthorization: Basic " + ToBase64("ann:pw word") + "\r\n"));
    const XmlDocument only = XmlDocument::Parse(program.body);
    EXPECT_EQ(only.SelectNode("/qx5/monitor").Elements().size(), 1U);
    EXPECT_TRUE(only.SelectNode("/qx5/monitor/program/version"));
}

// "lim" may see the first partner only. The second partner's key is put into each action that
// takes one, as a user could do by editing the address, since a list that leaves the partner out
// protects nothing by itself.
TEST_F(WebServer, ALimitedUserReachesNoOtherPartnerByAnyAction) {
    WebClient lim = LoggedIn("lim");
    test::Spit(second_.inDir / "secret.txt", "not for lim");
    const RawAnswer list = lim.Get("/partnerdb/dir");
    EXPECT_THAT(list.body, HasSubstr("First"));
    EXPECT_THAT(list.body, Not(HasSubstr("Second")));
    const std::string other = second_.keyCode;
    const std::string actions[] = {
        "/partnerdb/dir?pid=" + other,
        "/partnerdb/dir?pid=" + other + "&type=sent",
        "/partnerdb/indir?pid=" + other,
        "/partnerdb/get?pid=" + other + "&file=secret.txt",
        "/partnerdb/get?pid=" + other + "&file=secret.txt&loc=outs",
        "/partnerdb/delete?pid=" + other + "&file=secret.txt",
        "/partnerdb/partnerxml?pid=" + other,
        "/odette/pselect?action=next&pid=" + other,
    };
    // The status is the one that a key belonging to no partner gets in the test of the error
    // pages. The delete action is in the list too, which is why the file is looked for after the
    // loop.
    for (const std::string& action : actions) {
        const RawAnswer answer = lim.Get(action);
        EXPECT_EQ(answer.status, 422) << action;
        EXPECT_THAT(answer.body, Not(HasSubstr("not for lim"))) << action;
    }
    EXPECT_TRUE(FileExists(second_.inDir / "secret.txt"));
    // The same action with the permitted partner must work, so the refusals above come from the
    // partner and not from the action.
    EXPECT_EQ(lim.Get("/partnerdb/partnerxml?pid=" + first_.keyCode).status, 200) << "a part of pages, as it was";
    const RawAnswer posted = lim.Post("/odette/pselect", "action=next&pid=" + other);
    EXPECT_EQ(posted.status, 422);
}

// The cookie and the session stay as they were; only the user goes. The next request must notice
// it, so the rights cannot rest on what was found at the login.
TEST_F(WebServer, ASessionWhoseUserWasDeletedIsRefused) {
    WebClient ann = LoggedIn("ann");
    ASSERT_EQ(ann.Get("/partnerdb/dir").status, 200);
    RemoteUserDB()->DeleteUser("ann");
    const RawAnswer refused = ann.Get("/partnerdb/dir?pid=" + first_.keyCode);
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.Field("Location"), "/user/loginform");
}

TEST_F(WebServer, DownloadsGiveTheFileAndRefuseFolderParts) {
    WebClient ann = LoggedIn("ann");
    // The blank and the percent sign both have to be encoded in the link: the name becomes
    // report%20100%25.txt. Left as it is, the percent sign would be taken for the start of an
    // escape when the link is followed.
    test::Spit(first_.inDir / "report 100%.txt", "report data");
    const RawAnswer listing = ann.Get("/partnerdb/dir?pid=" + first_.keyCode);
    EXPECT_THAT(listing.body, HasSubstr("file=report%20100%25.txt"));
    const RawAnswer file = ann.Get("/partnerdb/get?pid=" + first_.keyCode + "&file=report%20100%25.txt");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.Field("Content-Type"), "application/download");
    EXPECT_EQ(file.body, "report data");
    // Decoded, these are a step to the parent folder, a backslash path, a name with a drive letter
    // and a file that is not there. They all get the 404 of a missing file, so the answer does not
    // tell one case from another.
    for (const std::string name : {"..%2Fsecret", "sub%5Cfile", "c:x", "missing.txt"})
        EXPECT_EQ(ann.Get("/partnerdb/get?pid=" + first_.keyCode + "&file=" + name).status, 404) << name;
}

// Follows the send wizard through its steps, which build on each other within the session: choose
// the partner, upload, go on, create the job. Then it repeats the last step, and finally tries it
// without a file.
TEST_F(WebServer, AnUploadBecomesAJobForThePartnerWithItsNameUnchanged) {
    WebClient ann = LoggedIn("ann");
    EXPECT_THAT(ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode).body,
                HasSubstr("multipart/form-data"));
    // The name has a two-byte UTF-8 letter, blanks, a percent sign and a semicolon. Each could be
    // lost by decoding once too often or by splitting the field at the semicolon although it
    // stands inside quotes.
    const std::string name = "Bestellung \xc3\xbc 5% ; x.txt";
    const std::string body = "--b;q\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                             "--b;q\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"" +
                             name + "\"\r\nContent-Type: text/plain\r\n\r\norder data\r\n--b;q--\r\n";
    // The boundary contains a semicolon itself, so it is handed over in quotes. A parser that cut
    // the field at the first semicolon would look for "--b" and find no proper parts.
    const RawAnswer uploaded = ann.PostMultipart("/odette/tempdir", "\"b;q\"", body);
    EXPECT_EQ(uploaded.status, 200);
    EXPECT_THAT(uploaded.body, HasSubstr("Bestellung \xc3\xbc 5% ; x.txt"));

    EXPECT_EQ(ann.Post("/odette/tempdir", "action=next").status, 200);
    std::mutex mutex;
    std::vector<std::string> owners;
    // The handler may run on another thread than the test, hence the lock around the list. The
    // subscription is declared after the mutex and the list, so it is destroyed before them and
    // the handler cannot touch them once they are gone.
    const Subscription jobs = JobList().AddActionHandler(false, [&](TJobListAction, const TOdetJob& job, bool) {
        const std::scoped_lock lock(mutex);
        owners.push_back(job.vrenJobNr);
    });
    const RawAnswer created = ann.Post("/odette/simplejob", "action=create");
    EXPECT_EQ(created.status, 200);
    EXPECT_THAT(created.body, HasSubstr("alert-success"));
    EXPECT_TRUE(test::WaitUntil([&] { return FileExists(first_.outDir / name); }));
    EXPECT_EQ(test::Slurp(first_.outDir / name), "order data");
    EXPECT_TRUE(test::WaitUntil([&] {
        // Runs before the lock is taken. The handler locks the same mutex, and a std::mutex must
        // not be locked twice by one thread, so calling this under the lock could block for good
        // if the handler runs from here.
        Step();
        const std::scoped_lock lock(mutex);
        return !owners.empty();
    }));
    {
        const std::scoped_lock lock(mutex);
        EXPECT_EQ(owners.front(), "HTTP-ann") << "the job reports to its user";
    }
    const RawAnswer again = ann.Post("/odette/simplejob", "action=create");
    EXPECT_THAT(again.body, HasSubstr("The send job has been created already; no other job was created."))
        << "a reload of the page that created the job";
    EXPECT_THAT(again.body, Not(HasSubstr("alert-error")));
    {
        const std::scoped_lock lock(mutex);
        // The message alone would not prove that no second job exists; the count of jobs reported
        // so far does, together with the text of the page.
        EXPECT_EQ(owners.size(), 1U);
    }
    // Choosing the partner again begins a new round of the wizard: the answer is now about the
    // missing file, no longer about a job created already.
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    const RawAnswer empty = ann.Post("/odette/simplejob", "action=create");
    EXPECT_THAT(empty.body, HasSubstr("Please upload at least one file.")) << "no job without files";
}

// The file name closes the quotes of its field early and carries a script element. Two things
// matter: under which name the file is stored, and that the page listing it does not repeat the
// element as markup.
TEST_F(WebServer, AnUploadWithAHostileNameIsStoredUnderItsSafeBareName) {
    WebClient ann = LoggedIn("ann");
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    const std::string body = "--xx\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                             "--xx\r\nContent-Disposition: form-data; name=\"upload\"; "
                             "filename=\"\"><script>alert(1)</script>.txt\"\r\n\r\nhostile\r\n--xx--\r\n";
    const RawAnswer uploaded = ann.PostMultipart("/odette/tempdir", "xx", body);
    EXPECT_EQ(uploaded.status, 200);
    // The name is cut after its last slash, which is the one in the closing script tag, and leaves
    // "script>.txt". What becomes of the remaining bracket is up to SafeFileName, so the test
    // calls it instead of writing the result out.
    EXPECT_THAT(uploaded.body, HasSubstr(SafeFileName("script>.txt")));
    EXPECT_THAT(uploaded.body, Not(HasSubstr("<script>")));
}

// The request itself is complete, but the form in it ends without its closing boundary. That the
// last part is cut short shows only after the file has begun to arrive, so what was stored by then
// has to be removed again.
TEST_F(WebServer, ABrokenUploadShowsItsErrorAndLeavesNoFile) {
    WebClient ann = LoggedIn("ann");
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    const std::string body = "--xx\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"half.txt\"\r\n\r\n"
                             "the first half";
    const RawAnswer broken = ann.PostMultipart("/odette/tempdir?action=upload", "xx", body);
    EXPECT_EQ(broken.status, 500);
    EXPECT_THAT(broken.body, HasSubstr("Unexpected end of source"));
    // Searches all sessions' folders and not only the one of this session, so a remnant put in the
    // wrong place would be found too. The folder must exist by now, as the iterator throws
    // otherwise.
    const Path session = Root() / "webtemp";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session))
        EXPECT_NE(entry.path().filename(), "half.txt");
    EXPECT_THAT(ann.Get("/odette/tempdir").body, Not(HasSubstr("half.txt")));

    // A name in the query moves nothing but the request's own upload.
    EXPECT_EQ(ann.Post("/odette/tempdir?upload_0=..%2F..%2Fsecret&action=upload", "").status, 500);
}

// Unlike the broken form before, here the connection ends early: 1000 bytes are announced and far
// fewer are sent. The request is written by hand because the stated length has to be wrong.
TEST_F(WebServer, AnUploadWhoseBodyBreaksOffIsLoggedAnsweredAndLeavesNoFile) {
    WebClient ann = LoggedIn("ann");
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    const std::string request =
        "POST /odette/tempdir?action=upload&token=" + ann.Token() +
        " HTTP/1.1\r\nHost: qx5\r\nContent-Type: multipart/form-data; boundary=xx\r\n"
        "Content-Length: 1000\r\nCookie: " +
        ann.SessionCookie() +
        "\r\n\r\n--xx\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"cut.txt\"\r\n"
        "\r\nthe first half";
    const FileDescriptor socket = ConnectTcp(test::LoopbackAddress(), Port(), std::chrono::seconds(10));
    ASSERT_EQ(::send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ::shutdown(socket.Get(), SHUT_WR); // the browser went away before its body was through
    std::string answer;
    char buffer[4096];
    // Reads until the server closes, since the answer may come in several pieces. Only the sending
    // side was shut down before, so the answer can still arrive on the same socket.
    for (ssize_t got; (got = ::recv(socket.Get(), buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    EXPECT_THAT(answer, testing::StartsWith("HTTP/1.1 500 "));
    EXPECT_THAT(answer, HasSubstr("ReadAhead error"));
    EXPECT_TRUE(Log().Contains("ReadAhead error"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root() / "webtemp"))
        EXPECT_NE(entry.path().filename(), "cut.txt");
}

// The failure now hits the listener's own thread, not that of a call. Start does not throw; the
// caller learns of it from Running and the log. The second Start must succeed on the same object,
// so the failed one may leave nothing behind that blocks it.
TEST_F(WebServer, WithoutTheThreadThatTakesItsCallsThereIsNoServerAndTheLogSaysSo) {
    Server().Stop();
    Faults().Fail(ListenerStep::StartThread, EAGAIN);
    Server().Start();
    EXPECT_FALSE(Server().Running());
    EXPECT_TRUE(Log().Contains("HTTP Client: Error creating server: "));
    Server().Start();
    ASSERT_TRUE(Server().Running());
    EXPECT_EQ(Exchange(Port(), Request("GET / HTTP/1.1")).status, 200);
}

TEST_F(WebServer, AnUploadAfterTheSessionEndedLeadsToTheLoginFormAndBackToItsPage) {
    WebClient ann = LoggedIn("ann");
    // Remembers the cookie while it is still good. After the logout it stands for a browser tab
    // that was left open on the upload page.
    const std::string stale = ann.SessionCookie();
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    // Empties the token so that the logout goes out without one. It is the exception to the rule
    // for requests that change something: a user must be able to log out even from an outdated
    // page.
    ann.SetToken("");
    ASSERT_EQ(ann.Get("/User/logout").status, 302) << "a logout without the token logs out all the same";
    EXPECT_EQ(ann.Get("/partnerdb/dir").Field("Location"), "/user/loginform");

    // A browser sends the whole body before it reads the answer: it is taken, dropped and answered.
    const std::string upload = "--xx\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n" +
                               std::string(300000, 'a') + "\r\n--xx--\r\n";
    const RawAnswer answer = Exchange(
        Port(), Request("POST /odette/tempdir?action=upload HTTP/1.1",
                        "Host: qx5\r\nCookie: " + stale +
                            "\r\nReferer: http://qx5/odette/tempdir?token=old\r\nContent-Type: multipart/form-data; "
                            "boundary=xx\r\nContent-Length: " +
                            std::to_string(upload.size()) + "\r\n",
                        upload));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.Field("Location"), "/user/loginform");
    EXPECT_TRUE(Log().Contains("Upload from unknown user denied."));
    // The answer opened a new session that knows the page to return to. The Set-Cookie value is
    // cut at its first semicolon, which leaves name and value without the attributes, the form in
    // which the client sends it back.
    WebClient back(Port());
    back.SetCookie(answer.Field("Set-Cookie").substr(0, answer.Field("Set-Cookie").find(';')));
    EXPECT_THAT(back.Get("/user/loginform").body, HasSubstr("Your session has expired"));
    const RawAnswer login = back.Post("/user/login", "user=ann&pass=pw%20word");
    // The return address comes from the Referer, with the old token taken out; the question mark
    // that stood before the token remains. The action=upload of the request itself must not
    // appear, because following it would ask for an upload without a body.
    EXPECT_EQ(login.Field("Location"), "/odette/tempdir?") << "the page that sent it, not the upload as a GET";
}

TEST_F(WebServer, AfterTheAnswerToARefusedBodyTheRestOfItIsTakenAndTheConnectionEndsInOrder) {
    WebClient ann = LoggedIn("ann");
    // Far more than the socket buffers hold. A browser sends all of it before it reads the answer; a connection
    // closed on unread bytes is reset, and over a network the reset may overtake the answer.
    const std::string upload = "--xx\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n" +
                               std::string(std::size_t{80} << 20, 'a') + "\r\n--xx--\r\n";
    // At 8 MiB the form is well above the 1 MiB that the server reads of a form, so it is refused
    // for its size before its content matters.
    const std::string form = "a=" + std::string(std::size_t{8} << 20, 'b');
    const struct {
        const char* what;
        std::string fields;
        // A reference, so the 80 MiB upload is not copied into two rows. The strings are declared
        // before the table and live until the end of the test.
        const std::string& body;
        int status;
    } cases[] = {
        {"an upload of a session that ended",
         "Cookie: !QX5HTTPClientSessionID=gone\r\nContent-Type: multipart/form-data; boundary=xx\r\n", upload, 302},
        {"an upload from a page of an earlier login",
         "Cookie: " + ann.SessionCookie() + "\r\nContent-Type: multipart/form-data; boundary=xx\r\n", upload, 302},
        {"a form too big to be read", "Content-Type: application/x-www-form-urlencoded\r\n", form, 413},
    };
    // For each refusal the order is the same: send the head and a little of the body, read the
    // answer, send the rest, then see how the connection ends. The answer must therefore come
    // while nearly the whole body is still outstanding.
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        const std::string head = "POST /odette/tempdir?action=upload&token=old HTTP/1.1\r\nHost: qx5\r\n" +
                                 refused.fields + "Content-Length: " + std::to_string(refused.body.size()) + "\r\n\r\n";
        const FileDescriptor socket = ConnectTcp(test::LoopbackAddress(), Port(), std::chrono::seconds(10));
        const auto sendAll = [&](std::string_view bytes) {
            // send may take only part of what it is given, so the view is moved on by the number
            // of bytes taken until it is empty. MSG_NOSIGNAL turns a closed connection into an
            // error value; the signal would end the whole test program.
            while (!bytes.empty()) {
                const ssize_t sent = ::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            }
            return true;
        };
        // Only the first 4096 bytes of the body go out here. If the server wanted the whole body
        // before answering, the loop below would wait for an answer that does not come.
        ASSERT_TRUE(sendAll(head + refused.body.substr(0, 4096)));
        std::string answer;
        char buffer[65536];
        ssize_t got = 0;
        // Stops at the blank line after the head, as only the status is of interest here. What is
        // left of the answer is read after the rest of the body has been sent.
        while (answer.find("\r\n\r\n") == std::string::npos &&
               (got = ::recv(socket.Get(), buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
        EXPECT_THAT(answer, testing::StartsWith("HTTP/1.1 " + std::to_string(refused.status) + " "));
        EXPECT_TRUE(sendAll(std::string_view(refused.body).substr(4096))) << "the rest is taken: " << strerror(errno);
        while ((got = ::recv(socket.Get(), buffer, sizeof buffer, 0)) > 0) {
        }
        // recv gives 0 after an orderly close and -1 after a reset. A reset would mean that the
        // server closed with part of the body still unread.
        EXPECT_EQ(got, 0) << "an orderly end, not a reset: " << strerror(errno);
    }
    // The second case used this session's cookie with an old token. Refusing that upload must not
    // end the session itself.
    EXPECT_EQ(ann.Get("/partnerdb/dir").status, 200) << "the session lives on";
}

TEST_F(WebServer, ErrorPagesAreInTheReadersLanguageBeforeAndAfterTheLogin) {
    WebClient guest = Client();
    // French is ranked before German, but the page comes in German, so the choice goes on down the
    // reader's list when the first language is not to be had.
    const RawAnswer missing = guest.Get("/no/such/page", {"Accept-Language: fr, de;q=0.9"});
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(missing.body, HasSubstr("<html lang=\"de\">"));
    EXPECT_THAT(missing.body, HasSubstr("Ressource \"/no/such/page\" nicht gefunden"));

    WebClient ann = LoggedIn("ann");
    // Sets the language for the session, so the requests in the loop need neither a parameter nor
    // an Accept-Language field.
    ann.Get("/user/greeting?lang=de");
    const struct {
        std::string target;
        int status;
        std::string text;
    } cases[] = {
        // The frame is the reader's; what names the parameter and its value stays as it is.
        {"/odette/pselect?action=next&pid=NOPE", 422, "Unknown/invalid pid \"NOPE\""},
        {"/partnerdb/dir?pid=" + first_.keyCode + "&sortby=na_me", 400,
         "Parameter sortby enthält unzulässige Zeichen."},
        {"/partnerdb/dir?pid=" + first_.keyCode + "&type=" + std::string(9, 'x'), 400, "Parameter type ist zu lang."},
    };
    // The first row keeps its English text inside a German page. The other two are translated: one
    // value has an underscore, which the parameter does not admit, and the other is too long with
    // its 9 characters.
    for (const auto& [target, status, text] : cases) {
        const RawAnswer answer = ann.Get(target);
        EXPECT_EQ(answer.status, status) << target;
        EXPECT_THAT(answer.body, HasSubstr("<html lang=\"de\">")) << target;
        EXPECT_THAT(answer.body, HasSubstr(text)) << target;
    }
}

TEST_F(WebServer, TheLanguageChosenOnTheFirstPageOutlivesItsSession) {
    // The first answer sets the session's cookie and the language's, both.
    const RawAnswer first = Exchange(Port(), Request("GET /?lang=de HTTP/1.1", "Host: qx5\r\nAccept-Language: en\r\n"));
    // Looks into the whole head because Field returns the first value only, and there are two
    // Set-Cookie fields here.
    EXPECT_THAT(first.head, HasSubstr("Set-Cookie: !QX5HTTPClientSessionID="));
    EXPECT_THAT(first.head, HasSubstr("Set-Cookie: !QX5HTTPClientLanguage=lang:de;"));
    // A session that ended (as one before its login does after a minute): the next one is German all the same.
    const RawAnswer later =
        Exchange(Port(), Request("GET /user/loginform HTTP/1.1",
                                 "Host: qx5\r\nAccept-Language: en\r\nCookie: "
                                 "!QX5HTTPClientSessionID=gone; !QX5HTTPClientLanguage=lang:de\r\n"));
    // The session named in the request does not exist and the browser asks for English, so the
    // German page can come only from the language cookie.
    EXPECT_THAT(later.body, HasSubstr("<html lang=\"de\">"));
}

// A page from before the last login carries a token that was right once. The request is sent back
// to its page with a note, whereas a request from another site is refused outright; this test sets
// the two against each other.
TEST_F(WebServer, APageOfAnEarlierLoginIsShownAfreshAndDoesNothing) {
    WebClient ann = LoggedIn("ann");
    test::Spit(first_.inDir / "keep.txt", "kept");
    const std::string old = ann.Token();
    ann.Get("/User/logout");
    ASSERT_TRUE(ann.Login("ann", "pw%20word"));
    ann.Get("/user/greeting");
    // Guards the rest of the test: were the token the same after a new login, the request below
    // would be valid and would delete the file.
    ASSERT_NE(ann.Token(), old);
    // Cookie and origin are right and only the token is old. The text stops after the name of the
    // length field, so the length of the form can be added when the request is put together.
    const std::string fields = "Host: qx5\r\nCookie: " + ann.SessionCookie() +
                               "\r\nOrigin: http://qx5\r\nReferer: http://qx5/partnerdb/dir?pid=" + first_.keyCode +
                               "&type=in&token=" + old +
                               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    const std::string form = "pid=" + first_.keyCode + "&file=keep.txt&token=" + old;
    const RawAnswer stale = Exchange(
        Port(), Request("POST /partnerdb/delete HTTP/1.1", fields + std::to_string(form.size()) + "\r\n", form));
    EXPECT_EQ(stale.status, 302);
    EXPECT_EQ(stale.Field("Location"), "/partnerdb/dir?pid=" + first_.keyCode + "&type=in")
        << "the page that sent it, without the old token";
    EXPECT_TRUE(FileExists(first_.inDir / "keep.txt"));
    const RawAnswer shown = ann.Get(stale.Field("Location"));
    EXPECT_THAT(shown.body, HasSubstr("The page was out of date"));
    EXPECT_THAT(shown.body, HasSubstr("keep.txt"));
    // The note belongs to one showing of the page. If it stayed with the session, the reader would
    // see it again on pages that are up to date.
    EXPECT_THAT(ann.Get(stale.Field("Location")).body, Not(HasSubstr("The page was out of date"))) << "said once";

    // A page of another site is still refused as such.
    const RawAnswer foreign = Exchange(
        Port(), Request("POST /partnerdb/delete HTTP/1.1",
                        "Host: qx5\r\nCookie: " + ann.SessionCookie() +
                            "\r\nOrigin: http://evil.example\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " +
                            std::to_string(form.size()) + "\r\n",
                        form));
    EXPECT_EQ(foreign.status, 403);
    EXPECT_TRUE(FileExists(first_.inDir / "keep.txt"));
}

// Three attempts from a session that is already logged in: another user gets 409, the own name
// with a wrong password 401, and the right password is sent on. None of the refusals may end the
// existing session.
TEST_F(WebServer, ALoginFormPostedWhileLoggedInIsAnsweredOnTheForm) {
    WebClient ann = LoggedIn("ann");
    const RawAnswer other = ann.Post("/user/login", "user=bob&pass=whatever");
    EXPECT_EQ(other.status, 409);
    EXPECT_THAT(other.body, HasSubstr("You are logged in as \"ann\" already. Log out first"));
    const RawAnswer wrong = ann.Post("/user/login", "user=ann&pass=wrong");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_THAT(wrong.body, HasSubstr("Unknown user or user-password combination invalid"));
    EXPECT_EQ(ann.Get("/partnerdb/dir").status, 200) << "still logged in as before";
    EXPECT_EQ(ann.Post("/user/login", "user=ann&pass=pw%20word").Field("Location"), "../");
}

TEST_F(WebServer, PagesAreKeptInNoCacheButStaticFilesAre) {
    WebClient ann = LoggedIn("ann");
    EXPECT_EQ(ann.Get("/user/greeting").Field("Cache-Control"), "no-store");
    EXPECT_EQ(ann.Get("/no/such/page").Field("Cache-Control"), "no-store");
    const RawAnswer icon = ann.Get("/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.Field("Content-Type"), "image/x-icon");
    // Field gives an empty string when the field is missing, so this says that static files come
    // without a cache rule at all.
    EXPECT_EQ(icon.Field("Cache-Control"), "");
    EXPECT_THAT(ann.Get("/user/greeting").body, HasSubstr("rel=\"icon\" href=\"/favicon.ico\""));
}

TEST_F(WebServer, TheFolderPageSortsNamesWhateverTheirCase) {
    for (const std::string name : {"LS4913B.TXT", "first.txt", "Zeta.txt", "alpha.txt"})
        test::Spit(first_.inDir / name, name);
    WebClient ann = LoggedIn("ann");
    // Sorted by byte value, upper case would come first: LS4913B.TXT, Zeta.txt, alpha.txt,
    // first.txt. The order expected below ignores case and so differs from that at each place.
    const std::string page = ann.Get("/partnerdb/dir?pid=" + first_.keyCode + "&sortby=namea").body;
    std::vector<std::size_t> at;
    // Searches for the name between angle brackets, that is as the text of an element, because the
    // same name also occurs inside links.
    for (const std::string name : {"alpha.txt", "first.txt", "LS4913B.TXT", "Zeta.txt"})
        at.push_back(page.find(">" + name + "<"));
    // A name that is not found gives npos, the largest value there is. In the middle it breaks the
    // order, and at the end, where it would still count as sorted, the second condition catches
    // it.
    EXPECT_TRUE(std::ranges::is_sorted(at) && at.back() != std::string::npos) << page;
}

// The session remembers one chosen partner, but a browser may have pages open for two. Each form
// therefore names the partner it was made for, and a step is taken only if that is the session's
// current one; otherwise a file could go to the wrong partner.
TEST_F(WebServer, TheSendWizardTakesNoStepOfAPageMadeForAnotherPartner) {
    WebClient ann = LoggedIn("ann");
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    // Another tab of the same browser chooses the second partner.
    const RawAnswer second = ann.Post("/odette/pselect", "action=next&pid=" + second_.keyCode);
    EXPECT_THAT(second.body, HasSubstr("value=\"" + second_.keyCode + "\""));
    const std::string upload = "--xx\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n\r\n"
                               "a\r\n--xx--\r\n";
    const RawAnswer refused = ann.PostMultipart("/odette/tempdir?action=upload&pid=" + first_.keyCode, "xx", upload);
    EXPECT_THAT(refused.body, HasSubstr("This page was made for partner"));
    EXPECT_THAT(refused.body, Not(HasSubstr(">a.txt<")));
    EXPECT_THAT(ann.Post("/odette/simplejob", "action=create&pid=" + first_.keyCode).body,
                HasSubstr("This page was made for partner"));
    // The same upload with the second partner's key is accepted, so the refusal above was due to
    // the partner and left the wizard usable.
    const RawAnswer taken = ann.PostMultipart("/odette/tempdir?action=upload&pid=" + second_.keyCode, "xx", upload);
    EXPECT_THAT(taken.body, HasSubstr(">a.txt<"));
}

TEST_F(WebServer, TheMessageBoxClampsItsPageAndAnEmptyBoxReportsPageZero) {
    WebClient ann = LoggedIn("ann");
    // Each query goes to a box without messages: a page below the range, one far above it, and a
    // clearing with nothing to clear. All report page 0 of 0, not page 1 of a box that has none.
    for (const std::string_view query : {"action=all&page=0", "action=all&page=99999", "action=clear"}) {
        const std::string body = ann.Get("/sysmsgs/msgsxml?" + std::string(query)).body;
        const XmlDocument xml = XmlDocument::Parse(body);
        const XmlNode empty = xml.SelectNode("//msgbox");
        ASSERT_TRUE(empty) << body;
        EXPECT_EQ(empty.Attribute("hasmsgs"), "False") << query;
        EXPECT_EQ(empty.Attribute("pagecount"), "0") << query;
        EXPECT_EQ(empty.Attribute("page"), "0") << query;
    }
    // 151 messages make two pages; a page outside them is brought into range before anything is read.
    std::string lines;
    for (int n = 1; n <= 151; ++n)
        lines += Format("\"2026.12.29 08:00:00\",Acme,%d,FILE%d,Sent,\r\n", n, n);
    // Writes the user's message file directly, one line for each message with the number in its
    // fourth field, instead of sending 151 files to fill the box.
    test::Spit(DirMan().Decode(std::string(kMessageBoxFolder)) / "ann.msg", lines);
    ClientServerMessages().SetActive(true); // takes in the users made since the start
    struct Case {
        std::string_view page;
        std::string_view shown;
        std::size_t messages;
        std::string_view firstNumber;
        std::string_view firstFile;
    };
    // The newest message comes first and a page holds 150, so page 1 starts with number 151 and
    // page 2 holds number 1 alone. Page 0 is raised to 1 and page 99999 is lowered to 2; the
    // answer reports the page shown, not the one asked for.
    for (const Case& asked : {Case{"0", "1", 150, "151", "FILE151"}, Case{"1", "1", 150, "151", "FILE151"},
                              Case{"2", "2", 1, "1", "FILE1"}, Case{"99999", "2", 1, "1", "FILE1"}}) {
        const std::string body = ann.Get("/sysmsgs/msgsxml?action=all&page=" + std::string(asked.page)).body;
        const XmlDocument xml = XmlDocument::Parse(body);
        const XmlNode box = xml.SelectNode("//msgbox");
        ASSERT_TRUE(box) << body;
        EXPECT_EQ(box.Attribute("pagecount"), "2") << asked.page;
        EXPECT_EQ(box.Attribute("page"), asked.shown) << asked.page;
        const std::vector<XmlNode> messages = box.SelectNodes("msg");
        ASSERT_EQ(messages.size(), asked.messages) << asked.page;
        EXPECT_EQ(messages.front().Attribute("num"), asked.firstNumber) << asked.page;
        EXPECT_EQ(messages.front().Child("virtualfilename").Text(), asked.firstFile) << asked.page;
    }
}

// Six threads use one session while it is logged out under them. The outcome of a single request
// depends on timing, so the test asks only that each one is answered properly and that the session
// is gone afterwards.
TEST_F(WebServer, LogoutDuringParallelRequestsOfTheSameSessionEndsCleanly) {
    WebClient ann = LoggedIn("ann");
    std::vector<std::jthread> readers;
    std::atomic<int> answered = 0;
    for (int i = 0; i < 6; ++i) {
        // Each thread has its own copy of the client, with the same cookie. The client changes its
        // state as it sends, so sharing one object would be a race within the test itself.
        readers.emplace_back([&, client = ann]() mutable {
            for (int k = 0; k < 5; ++k) {
                const RawAnswer answer = client.Get("/partnerdb/dir");
                const int status = answer.status;
                // 200 is a request served before the logout, and 302 or 403 one that found the
                // session ended. A status of 0, a connection closed without an answer, is not
                // accepted.
                EXPECT_TRUE(status == 200 || status == 302 || status == 403) << answer.head << answer.body;
                ++answered;
            }
        });
    }
    ann.Get("/user/logout");
    // Destroying a std::jthread joins it, so after this line all requests are through and the
    // count is final: 6 threads with 5 requests each make 30.
    readers.clear();
    EXPECT_EQ(answered, 30);
    EXPECT_EQ(ann.Get("/partnerdb/dir").Field("Location"), "/user/loginform");
}

} // namespace
} // namespace qx5

namespace qx5 {
namespace {

// The certificate and the setting are put in place while the server runs on plain HTTP, and the
// stop and start after them bring the change to TLS. The certificate has to be registered both in
// the store of own certificates and as the one assigned to this server.
TEST_F(WebServer, WithHttpsTheServerSpeaksTlsWithTheCertificateOfHttpClient) {
    test::TestPki pki;
    const test::Identity own = pki.SelfSigned({"qx5.example"});
    CertDB().AddCertificate(own.cert, TCertDBStore::csOwn);
    CertDB().SetOwnCertItem(
        cert_item::kHttpClient, 0,
        {.refs = {TCertReference::CreateFromCert(own.cert, TCertDBStore::csOwn, {TCertUsage::cuAny})}});
    Settings().Set(kHttpUseHttps, true);
    Server().Stop();
    Server().Start();
    ASSERT_TRUE(Server().Running());
    EXPECT_TRUE(Log().Contains("HTTP Client: Server started: https://"));
    const std::string url = Format("https://%s:%d/style/site.css", test::LoopbackAddress(), Port());
    // The certificate is self-signed, so curl is told with -k not to verify it. The test is about
    // the server speaking TLS, and only the status is printed for the comparison.
    EXPECT_EQ(test::ShellOutput("curl -sk -o /dev/null -w '%{http_code}' " + test::ShellQuote(url)), "200");
    // The counter-check: the same port must no longer serve the file over plain HTTP. curl may
    // well fail here, and "|| true" keeps its exit code from counting, so only the printed status
    // decides.
    const std::string plain = Format("http://%s:%d/style/site.css", test::LoopbackAddress(), Port());
    EXPECT_NE(test::ShellOutput("curl -s -o /dev/null -w '%{http_code}' " + test::ShellQuote(plain) + " || true"),
              "200");
}

} // namespace
} // namespace qx5
