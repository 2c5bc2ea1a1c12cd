// The ftp:// gateway as an origin: our own FTP client on the browser connection's loop. One login
// for each request, then either the folder's listing as an HTML page or the file as the answer's
// body, read from the data connection only while the browser has taken what it was sent. The
// answer passes the answer-side steps like a server's, so the cache keeps files as it keeps pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ftpwire/FtpReply.h"
#include "engine/ftpwire/FtpUrl.h"
#include "engine/http/HttpOrigin.h"
#include "engine/http/Lifetime.h"

class CFtpGatewaySocket;
class CProxyConnection;
class CProxyService;

class CFtpGatewayOrigin final : public IHttpOrigin {
  public:
    // A listing larger than this is refused rather than gathered.
    static constexpr size_t kMaxListingBytes = 16 * 1024 * 1024;
    // A download reads on while the browser has less than this queued.
    static constexpr size_t kMaxBrowserBacklog = 256 * 1024;
    static constexpr const char* kAnonymousUser = "anonymous";
    static constexpr const char* kAnonymousPassword = "ftp@brackenfold.invalid";

    CFtpGatewayOrigin(CProxyService& service, CProxyConnection& connection, ftp::FtpUrl url);
    ~CFtpGatewayOrigin() override;

    void Open(IHttpAnswerSink& transaction) override;
    void Resume() override;
    void RelayRest() override {}
    void Finish(bool drop) override;
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override;
    // A server silent for the idle time: 504 before the answer began, and its connections close.
    bool AnswerIdleTimeOut() override;

  private:
    enum class Step {
        greeting,
        user,
        pass,
        syst,
        pwd,
        type,
        cwd,
        size,
        mdtm,
        pasv,
        epsv,
        transfer,
        probe,
        quit
    };

    std::unique_ptr<CFtpGatewaySocket> MakeSocket(bool control);
    void Command(const std::string& line, Step next);
    void OnControlConnected(int error);
    void OnControlReadable();
    void OnControlEnded(int error);
    void OnReply(const ftp::Reply& reply);
    void AfterLogin(const ftp::Reply& reply);
    void AfterPwd(const ftp::Reply& reply);
    void BeginTransfer();
    void OpenData(int port);
    void OnTransferReply(const ftp::Reply& reply);
    void OnDataConnected(int error);
    void OnDataReadable();
    void OnDataEnded(int error);
    void ReadListing();
    void ReadBody();
    void RelayBody();
    void OnDataReceived(int count);
    void SendListing();
    void SendFileHeader();
    void EndDownload(bool whole);
    // Before the answer began: the browser gets the error page; after: the answer is cut.
    void Fail(const std::string& text, int32_t status);
    void Redirect(const std::string& location);
    // The synthesized answer goes through the answer-side steps.
    void Answer(const std::string& bytes);
    bool SamePath(const std::string& a, const std::string& b) const;
    std::string SiteUrl() const;
    void CloseAll();

    CProxyService& m_service;
    CProxyConnection& m_connection;
    ftp::FtpUrl m_url;
    IHttpAnswerSink* m_transaction = nullptr;
    std::unique_ptr<CFtpGatewaySocket> m_control;
    std::unique_ptr<CFtpGatewaySocket> m_data;
    ftp::CReplyReader m_replies;
    Step m_step = Step::greeting;
    std::vector<std::string> m_welcome;
    bool m_caseless = false;
    int64_t m_size = -1;
    std::string m_modified;
    std::string m_listing;
    bool m_transferBegun = false;  // the server's 150
    bool m_transferDone = false;   // its 226
    bool m_dataEnded = false;
    bool m_headerSent = false;
    bool m_finished = false;
    int64_t m_received = 0;
    // A handler that called out learns from it that this origin went.
    CLifetime m_lifetime;
};
