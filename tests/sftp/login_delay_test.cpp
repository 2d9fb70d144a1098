/*
 * Measures how long repeated SFTP logins from one address are held back. Login() plays one
 * connection with several password attempts, while a throttle clock moves the test's time forward
 * and adds up the waiting, so hours pass without real delay.
 */
#include "foundation/support/throttle_clock.h"
#include "sftp/sftp_server_connection.h"
#include "sftp/sftp_server_line.h"
#include "sftp/support/sftp_fixture.h"

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using enum SshLoginVerdict;

class SftpLoginDelay : public SftpTest {
protected:
    SftpLoginDelay() {
        AddPartner("Server", [](TSFTPPartner& p) {
            p.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            p.SetLocalUsername("srv");
            p.SetServerPassword("Secret-4711");
        });
    }

    /// One SSH connection from 192.0.2.5 that tries `passwords` in turn, as a client may; gives the last verdict.
    SshLoginVerdict Login(const std::string& user, const std::vector<std::string>& passwords) {
        SFTPServerLine line{FileDescriptor()};
        TOFTPParams params(TL3Type::l3tSFTP, 0, {}, "192.0.2.5", true);
        FakeManager manager;
        SftpServerConnection connection(line, params, manager);
        SshLoginAnswer answer = connection.Attempt(user);
        for (const std::string& password : passwords) {
            // After a Disconnect the connection takes no more attempts, so the remaining passwords
            // are not tried.
            if (answer.verdict == Disconnect)
                break;
            answer = connection.Password(user, password);
        }
        return answer.verdict;
    }

    TestClock clock_{Now()};
};

TEST_F(SftpLoginDelay, AThousandWrongPasswordsTakeHoursAndTheRightOneWaitsItsTurnToo) {
    const ThrottleClock driver(clock_, *FindLoginThrottle());
    // 200 connections with five guesses each make the thousand. Each must end in Refuse; a
    // Disconnect would mean fewer guesses were judged.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Login("srv", {"guess", "guess", "guess", "guess", "guess"}), Refuse) << i;
    EXPECT_GE(driver.Moved(), 1h);
    const Milliseconds guessed = driver.Moved();
    EXPECT_EQ(Login("srv", {"Secret-4711"}), Accept);
    EXPECT_EQ(driver.Moved() - guessed, 30s) << "the right password waited its turn";
    // Without a password only the first attempt is made. The total stays at 30 s, so this login
    // was not delayed.
    EXPECT_EQ(Login("nobody", {}), Refuse);
    EXPECT_EQ(driver.Moved() - guessed, 30s) << "the success has forgiven the address";
}

} // namespace
} // namespace qx5::test
