/*
 * Compares the whole request text, so the order of the lines, their CRLF ends and the closing
 * blank line all count. The first test fills in a browser's page, the second a scheduled one.
 */
#include "engine/prefetch/PrefetchRequestText.h"

#include <gtest/gtest.h>

namespace {

TEST(PrefetchRequestTextTest, LinesInOrderWithTheBrowsersFields) {
    PrefetchPage page;
    page.host = "site.test";
    page.port = 81;
    page.path = "/dir/index.html";
    page.userAgent = "Agent/1";
    page.accept = "text/html";
    page.hasCookie = true;
    page.cookie = "a=b";
    page.client = "10.0.0.5";
    CPrefetchLink link{"http://site.test:81/dir/a.html", "site.test", 81, false, false, 1};
    EXPECT_EQ(BuildPrefetchRequest(page, link, 1),
              "GET http://site.test:81/dir/a.html HTTP/1.0\r\n"
              "Referer: http://site.test:81/dir/index.html\r\n"
              "Proxy-Connection: Keep-Alive\r\n"
              "DV-Precache-Depth: 1\r\n"
              "DV-Precache-Client: 10.0.0.5\r\n"
              "Host: site.test\r\n"
              "Port: 81\r\n"
              "User-Agent: Agent/1\r\n"
              "Cookie: a=b\r\n"
              "Accept: text/html\r\n\r\n");
}

TEST(PrefetchRequestTextTest, ScheduledWorkCarriesItsTask) {
    PrefetchPage page;
    page.scheduled = true;
    page.task = 7;
    page.client = "0.0.0.1";
    page.scheduleTime = 1700000000;
    // Without a host there is no page to name, so no Referer line is expected.
    page.host.clear();
    // The depth line takes the link's last value, 0, and the maximum takes the third argument, 2.
    // For port 80 no Port line is expected.
    CPrefetchLink link{"http://site.test/", "site.test", 80, false, false, 0};
    EXPECT_EQ(BuildPrefetchRequest(page, link, 2),
              "GET http://site.test/ HTTP/1.0\r\n"
              "Proxy-Connection: Keep-Alive\r\n"
              "DV-Precache-Depth: 0\r\n"
              "DV-Precache-MaxDepth: 2\r\n"
              "DV-Scheduler-Item: 7\r\n"
              "DV-Precache-Client: 0.0.0.1\r\n"
              "DV-Schedule-Time: 1700000000\r\n"
              "Host: site.test\r\n\r\n");
}

}  // namespace
