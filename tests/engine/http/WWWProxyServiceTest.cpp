// The HTTP proxy end to end: curl and wget through the engine to nginx, python's http.server,
// openssl's s_server and tinyproxy, all on loopback.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/rules/Sites.h"
#include "shared/Site.h"
#include "shared/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

using test::CPeer;
using test::Run;

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// nginx on a free loopback port, with its config, prefix, pid and logs in a folder of its own.
class CNginx {
  public:
    explicit CNginx(const std::string& root) : m_dir(root + "/nginx"), m_port(test::FreePort()) {
        Run("mkdir -p " + Quote(m_dir + "/www") + " " + Quote(m_dir + "/logs") + " " + Quote(m_dir + "/tmp"));
        std::ofstream conf(m_dir + "/nginx.conf");
        conf << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\npid " << m_dir
             << "/nginx.pid;\nerror_log " << m_dir
             << "/logs/error.log;\nevents { worker_connections 256; }\nhttp {\n"
             << "  access_log " << m_dir << "/logs/access.log;\n"
             << "  client_body_temp_path " << m_dir << "/tmp/body;\n"
             << "  proxy_temp_path " << m_dir << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << m_dir << "/tmp/fcgi;\n"
             << "  uwsgi_temp_path " << m_dir << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << m_dir << "/tmp/scgi;\n"
             << "  types { text/html html; application/octet-stream bin; }\n"
             << "  gzip on; gzip_types text/plain; gzip_min_length 1; gzip_http_version 1.0;\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << m_dir << "/www;\n"
             << "    location /echo { return 200 \"$request|$http_host|$http_range|$http_if_range|"
                "$http_proxy_authorization|$http_connection\\n\"; }\n"
             << "    location /post { client_max_body_size 10m; proxy_pass http://127.0.0.1:" << m_port
             << "/echo; }\n"
             << "  }\n}\n";
        conf.close();
        m_server =
            std::make_unique<CPeer>("exec nginx -p " + Quote(m_dir) + " -c " + Quote(m_dir + "/nginx.conf") +
                                    " 2>>" + Quote(m_dir + "/logs/stderr"));
        test::WaitListening(m_port);
    }
    int Port() const { return m_port; }
    std::string Www() const { return m_dir + "/www"; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string AccessLog() const { return Run("cat " + Quote(m_dir + "/logs/access.log")).output; }

  private:
    std::string m_dir;
    int m_port;
    std::unique_ptr<CPeer> m_server;
};

class WWWProxyTest : public test::CEngineSuite {
  protected:
    static void SetUpTestSuite() {
        CEngineSuite::SetUpTestSuite();
        s_nginx = new CNginx(s_engine->Root().Path());
        s_proxy = AddProxy();
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        CEngineSuite::TearDownTestSuite();
    }

    static CWWWProxy* AddProxy(const std::function<void(CWWWProxy&)>& setUp = nullptr) {
        auto proxy = std::make_unique<CWWWProxy>();
        proxy->m_name = "www " + std::to_string(test::FreePort());
        proxy->m_port = test::FreePort();
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        if (setUp) setUp(*proxy);
        auto* added = static_cast<CWWWProxy*>(s_engine->Add(std::move(proxy)));
        EXPECT_TRUE(added->m_running);
        return added;
    }
    static std::string ProxyOption(const CProxy* proxy = s_proxy) {
        return " -x http://127.0.0.1:" + std::to_string(proxy->m_port) + " ";
    }
    static std::string Curl(const std::string& arguments, const CProxy* proxy = s_proxy) {
        return test::Run("curl -s --max-time 20" + ProxyOption(proxy) + arguments).output;
    }
    static std::string File(const std::string& name, const std::string& content) {
        std::string path = s_nginx->Www() + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

    inline static CNginx* s_nginx = nullptr;
    inline static CWWWProxy* s_proxy = nullptr;
};

TEST_F(WWWProxyTest, SmallPageArrivesWithStatusAndBody) {
    File("small.html", "hello through the proxy\n");
    EXPECT_EQ(Curl(s_nginx->Url("/small.html")), "hello through the proxy\n");
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + s_nginx->Url("/missing.html")), "404");
}

TEST_F(WWWProxyTest, OriginReceivesHttp10WithPathOnlyAndHost) {
    std::string echo = Curl("-H 'Range: bytes=0-1' -H 'If-Range: x' " + s_nginx->Url("/echo"));
    std::string host = "127.0.0.1:" + std::to_string(s_nginx->Port());
    EXPECT_EQ(echo, "GET /echo HTTP/1.0|" + host + "||||\n");
}

}  // namespace
