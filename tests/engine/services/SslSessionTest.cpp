// The TLS session over a socket pair, stepped by hand as the sockets' notices would step it: the
// engine's files, resumption and the peer certificate that the FTP proxy compares, and the
// context's failures.
#include "engine/services/SslSession.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/services/SslContext.h"
#include "shared/socketcore/ASocket.h"
#include "tests/platform/TempRoot.h"

namespace {

// Each test gets fresh key and certificate files in a temporary folder and a context built from
// them, which serves both ends of a connection. Connect joins two sockets, Begin ties a session to
// each, and Shake alternates the handshake steps until both ends have a result; after that the
// tests read and write through the sessions. The remaining tests go to the context directly: which
// failures it logs, how it hands over a pass phrase and when it leaves existing files alone.
class SslSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_files = SslFiles::InFolder(m_root.Path());
        std::string error;
        ASSERT_TRUE(CSslContext::MakeFilesIfMissing(m_files, error)) << error;
        m_context = CSslContext::For(m_files, [this](const std::string& text) { m_logged.push_back(text); });
        ASSERT_TRUE(m_context);
    }

    // A connected pair of sockets, each with a session: the first as server.
    struct Pair {
        // Members are destroyed in reverse order, so the sessions go before the sockets they were
        // begun on.
        CASocket server, client;
        CSslSession serverTls, clientTls;
    };
    void Connect(Pair& pair) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The event mask of 0 asks for no notices; the test alone drives the sessions.
        ASSERT_TRUE(pair.server.Attach(fds[0], 0));
        ASSERT_TRUE(pair.client.Attach(fds[1], 0));
    }
    // Steps both handshakes in turn until neither waits any more.
    static void Shake(Pair& pair, int& serverResult, int& clientResult) {
        serverResult = clientResult = CSslSession::kPending;
        // The limit of 100 rounds turns a stalled handshake into a failed check instead of an
        // endless loop.
        for (int round = 0;
             round < 100 && (serverResult == CSslSession::kPending || clientResult == CSslSession::kPending);
             ++round) {
            // The client steps first because TLS opens with its hello. An end that has its result
            // is not stepped again.
            if (clientResult == CSslSession::kPending) clientResult = pair.clientTls.Step();
            if (serverResult == CSslSession::kPending) serverResult = pair.serverTls.Step();
        }
    }

    TempRoot m_root;
    SslFiles m_files;
    std::shared_ptr<SSL_CTX> m_context;
    std::vector<std::string> m_logged;
};

TEST_F(SslSessionTest, ResumesASessionAndShowsTheSameCertificate) {
    Pair first;
    Connect(first);
    ASSERT_EQ(first.serverTls.Begin(m_context, first.server, true, nullptr), CSslSession::kPending);
    ASSERT_EQ(first.clientTls.Begin(m_context, first.client, false, nullptr), CSslSession::kPending);
    int serverResult, clientResult;
    Shake(first, serverResult, clientResult);
    ASSERT_EQ(serverResult, CSslSession::kDone);
    ASSERT_EQ(clientResult, CSslSession::kDone);

    // Bytes both ways; a read with nothing there waits as a socket would.
    char buffer[64];
    EXPECT_EQ(first.clientTls.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(first.clientTls.Write("hello", 5), 5);
    // Peek leaves the bytes in place, so the Read after it gets the same five.
    EXPECT_EQ(first.serverTls.Peek(buffer, sizeof buffer), 5);
    ASSERT_EQ(first.serverTls.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_EQ(first.serverTls.Write("ticket", 6), 6);
    // The client reads the session tickets that came before the bytes.
    ASSERT_EQ(first.clientTls.Read(buffer, sizeof buffer), 6);

    // Taken only after the read above: in TLS 1.3 the tickets follow the handshake, and a session
    // saved earlier could not be resumed. The test owns this reference and frees it once Begin has
    // had it.
    SSL_SESSION* session = first.clientTls.GetSession();
    ASSERT_NE(session, nullptr);
    Pair second;
    Connect(second);
    // The same context as before, since it holds the keys that open the tickets it issued.
    ASSERT_EQ(second.serverTls.Begin(m_context, second.server, true, nullptr), CSslSession::kPending);
    ASSERT_EQ(second.clientTls.Begin(m_context, second.client, false, session), CSslSession::kPending);
    SSL_SESSION_free(session);
    Shake(second, serverResult, clientResult);
    ASSERT_EQ(clientResult, CSslSession::kDone);

    X509* one = first.clientTls.GetPeerCertificate();
    X509* other = second.clientTls.GetPeerCertificate();
    ASSERT_TRUE(one && other);
    // A resumed handshake sends no certificate, so the client's copy then comes from the saved
    // session and must still equal the first.
    EXPECT_EQ(X509_cmp(one, other), 0);
    X509_free(one);
    X509_free(other);

    // The peer's end: a clean close reads as the end of the stream.
    second.serverTls.SendCloseNotify();
    EXPECT_EQ(second.clientTls.Read(buffer, sizeof buffer), 0);
}

TEST_F(SslSessionTest, PlainTextFailsTheHandshakeForGood) {
    Pair pair;
    Connect(pair);
    ASSERT_EQ(pair.serverTls.Begin(m_context, pair.server, true, nullptr), CSslSession::kPending);
    // With nothing received yet the server just waits, so the failure below is due to the plain
    // bytes.
    EXPECT_EQ(pair.serverTls.Step(), CSslSession::kPending);
    ASSERT_EQ(pair.client.Send("GET / HTTP/1.0\r\n\r\n", 18), 18);
    EXPECT_EQ(pair.serverTls.Step(), CSslSession::kHandshakeFailed);
    // No further call reaches the library.
    EXPECT_FALSE(pair.serverTls.IsHandshaking());
    EXPECT_EQ(pair.serverTls.Step(), CSslSession::kHandshakeFailed);
    char buffer[8];
    // The result is -1 and not 0, because 0 would pass for a clean close by the peer.
    EXPECT_EQ(pair.serverTls.Read(buffer, sizeof buffer), -1);
}

TEST_F(SslSessionTest, ContextFailuresNameTheirFile) {
    struct Case {
        const char* name;
        SslFiles files;
        std::vector<std::string> logged;
    };
    // Each copy differs from the working files in one field, so each failure has one cause.
    SslFiles wrongPhrase = m_files, noKey = m_files, noCertificate = m_files, verify = m_files, noFiles;
    wrongPhrase.passPhrase = "lamplight";
    noKey.key = m_root.Path() + "/missing.key";
    noCertificate.certificate = m_root.Path() + "/missing.crt";
    verify.verifyLocations = m_root.Path() + "/missing.pem";
    std::string keyText = "Unable to load SSL private key file \"" + m_files.key + "\".";
    std::string phrase = "Be sure your private key file password is correct.";
    // Both key failures expect the password hint, even where the file is missing; the other
    // failures log one line.
    for (const Case& c : std::vector<Case>{
             {"wrong pass phrase", wrongPhrase, {keyText, phrase}},
             {"missing key", noKey, {"Unable to load SSL private key file \"" + noKey.key + "\".", phrase}},
             {"missing certificate",
              noCertificate,
              {"Unable to load SSL certificate file \"" + noCertificate.certificate + "\"."}},
             {"missing verify locations",
              verify,
              {"Unable to load verify locations file \"" + verify.verifyLocations + "\"."}},
             // Without files a context is still made (enough for a client).
             {"no files", noFiles, {}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logged;
        auto context = CSslContext::For(c.files, [&](const std::string& text) { logged.push_back(text); });
        // A context is expected exactly where nothing is logged.
        EXPECT_EQ(context != nullptr, c.logged.empty());
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(SslSessionTest, PassPhraseMustFitWithItsEnd) {
    char buffer[16];
    char phrase[] = "lanterns";
    // "lanterns" takes 8 characters and a terminator: a size of 8 is refused with 0, while 9 fits
    // and returns the length without the terminator.
    EXPECT_EQ(CSslContext::PassPhraseCallback(buffer, 8, 0, phrase), 0);
    EXPECT_EQ(CSslContext::PassPhraseCallback(buffer, 9, 0, phrase), 8);
    EXPECT_STREQ(buffer, "lanterns");
}

TEST_F(SslSessionTest, FilesAreNeverMadeOverExistingOnes) {
    std::string certificate = m_files.certificate;
    std::ifstream in(certificate);
    std::string before((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    // False with an empty error means that nothing needed making, which is different from a
    // failure.
    EXPECT_FALSE(CSslContext::MakeFilesIfMissing(m_files, error));
    EXPECT_TRUE(error.empty());
    // One file alone is kept too: the other is not made to go with it.
    ASSERT_EQ(remove(m_files.key.c_str()), 0);
    EXPECT_FALSE(CSslContext::MakeFilesIfMissing(m_files, error));
    std::ifstream again(certificate);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    // The key must still be missing, as a new one would not match the certificate that was kept.
    EXPECT_NE(access(m_files.key.c_str(), F_OK), 0);
}

}  // namespace
