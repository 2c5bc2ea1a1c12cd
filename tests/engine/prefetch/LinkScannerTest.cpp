/*
 * Runs ScanLinks over small HTML strings and compares the URLs it returns, order included, with
 * the expected ones. The page decides what counts: one from BrowserPage yields same-site anchors,
 * while one from PrefetchedPage carries a depth and can also yield images, frames and backgrounds.
 * LinkRules brings the depth limit, the text-only switch and the callbacks that filter, spot ads
 * and pace the scan. Tables cover the URL rules; the later tests cover repeated links, stopping
 * and pacing.
 */
#include "engine/prefetch/LinkScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The port is not HTTP's default and the path has a directory, so a link that loses either one
// shows up as a wrong URL.
PrefetchPage BrowserPage() {
    PrefetchPage page;
    page.host = "site.test";
    page.port = 8080;
    page.path = "/dir/index.html";
    return page;
}

// Leaves maxDepth at its default, so the precacheDepth of the rules sets the limit.
PrefetchPage PrefetchedPage(int32_t depth) {
    PrefetchPage page = BrowserPage();
    page.hasDepth = true;
    page.depth = depth;
    return page;
}

// Keeps order and duplicates, so a comparison also catches a URL given twice.
std::vector<std::string> Urls(const std::vector<CPrefetchLink>& links) {
    std::vector<std::string> urls;
    for (const CPrefetchLink& link : links)
        urls.push_back(link.url);
    return urls;
}

struct ScanCase {
    const char* what;
    std::string html;
    std::vector<std::string> urls;
};

// Links resolve against the page's own address: a.html becomes /dir/a.html on port 8080, while an
// absolute link to site.test without a port means port 80 and is dropped as another site.
TEST(LinkScannerTest, BrowserPageGivesSameSiteAnchorsOnly) {
    const std::string base = "http://site.test:8080";
    const ScanCase cases[] = {
        {"relative, rooted and absolute anchors",
         R"x(<a href="a.html"> <A HREF=/b.html> <a href="http://site.test:8080/c.html">)x",
         {base + "/dir/a.html", base + "/b.html", base + "/c.html"}},
        {"scheme-less host", R"x(<a href="//site.test:8080/d.html">)x", {base + "/d.html"}},
        {"fragment cut", R"x(<a href="/e.html#top">)x", {base + "/e.html"}},
        {"dot segments",
         R"x(<a href="./f.html"> <a href="/x/./g.html">)x",
         {base + "/dir/f.html", base + "/x/g.html"}},
        {"each URL once", R"x(<a href="/h.html"><a href="/h.html#x"><a href=/h.html>)x", {base + "/h.html"}},
        {"no images, frames or other tags of the browser's page",
         R"x(<img src="/i.gif"> <iframe src="/f.html"> <frame src="/fr.html"> <body background="/bg.gif">)x",
         {}},
        {"other hosts, other ports, other schemes",
         R"x(<a href="http://other.test/x.html"> <a href="http://site.test/x.html"> <a href="https://site.test:8080/s.html">
            <a href="ftp://site.test:8080/f"> <a href="javascript:go()"> <a href="mailto:me@site.test">)x",
         {}},
        {"queries and brackets are never cached", R"x(<a href="/q.html?x=1"> <a href="/[v].html">)x", {}},
        {"hostile hosts and ports",
         R"x(<a href="http://site.test:8080x/a"> <a href="http://si te.test/a"> <a href="http://site.test:99999/a">
            <a href="http://site.test%0d%0a:8080/a"> <a href="http://:8080/a"> <a href="http://site.test:8080">)x",
         {}},
        {"unfinished tags and values", "<a href=\"\n<a href=\"/ok.html\"><a href", {base + "/ok.html"}},
        {"a word that only ends in the attribute's name",
         R"x(<a data-href="/no.html" href="/yes.html">)x",
         {base + "/yes.html"}},
        {"tags that only start like a link tag", R"x(<abbr href="/no.html"> <area href="/no2.html">)x", {}},
        {"line ends inside a value are dropped", "<a href=\"/li\r\nne.html\">", {base + "/line.html"}},
    };
    LinkRules rules;
    for (const ScanCase& c : cases)
        EXPECT_EQ(Urls(ScanLinks(c.html, BrowserPage(), rules)), c.urls) << c.what;
}

TEST(LinkScannerTest, DepthTextOnlyFiltersAndAds) {
    const std::string page = R"x(<a href="/deeper.html"><img src="/pic.gif"><iframe src="/frame.html">
        <body background="/bg.gif"><a href="/logout.html"><img src="/ad/banner.gif">)x";
    const std::string base = "http://site.test:8080";
    struct Case {
        const char* what;
        PrefetchPage page;
        int32_t precacheDepth;
        bool textOnly;
        std::vector<std::string> urls;
    };
    // Depth 0 with a maximum of its own: the last row passes a precacheDepth of 0, yet
    // /deeper.html is still expected because 0 is below 2.
    PrefetchPage scheduled = PrefetchedPage(0);
    scheduled.maxDepth = 2;
    const Case cases[] = {
        {"depth 1 of 1: images and frames, no further pages",
         PrefetchedPage(1),
         1,
         false,
         {base + "/pic.gif", base + "/frame.html", base + "/bg.gif"}},
        {"depth 1 of 1, text only: frames alone", PrefetchedPage(1), 1, true, {base + "/frame.html"}},
        {"depth 1 of 2: the page link too",
         PrefetchedPage(1),
         2,
         false,
         {base + "/deeper.html", base + "/pic.gif", base + "/frame.html", base + "/bg.gif"}},
        {"the page's own maximum wins", scheduled, 0, true, {base + "/deeper.html"}},
    };
    LinkRules rules;
    // The logout anchor and the banner are in the page but in no expected list. The third row
    // exercises both callbacks, as it wants page links and images alike.
    rules.allowed = [](const std::string& url) { return url.find("logout") == std::string::npos; };
    rules.isAd = [](const std::string&, const std::string& url) {
        return url.find("/ad/") != std::string::npos;
    };
    for (const Case& c : cases) {
        rules.precacheDepth = c.precacheDepth;
        rules.loadTextOnly = c.textOnly;
        EXPECT_EQ(Urls(ScanLinks(page, c.page, rules)), c.urls) << c.what;
    }
    // The loop leaves the last row's 0 and true behind, so both are set again before this scan.
    rules.precacheDepth = 2;
    rules.loadTextOnly = false;
    std::vector<CPrefetchLink> links = ScanLinks(page, PrefetchedPage(1), rules);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].depth, 2) << "a page link is one deeper";
    EXPECT_EQ(links[1].depth, 1) << "an image stays at its page's depth";
    EXPECT_TRUE(links[2].embedded && links[2].frame);
}

TEST(LinkScannerTest, ManyLinksScanOnceEach) {
    std::string html;
    // The remainder makes each URL twice, /p0.html at 0 and again at 2500, so 5000 anchors must
    // give 2500 links.
    for (int i = 0; i < 5000; ++i)
        html += "<a href=\"/p" + std::to_string(i % 2500) + ".html\">";
    std::vector<CPrefetchLink> links = ScanLinks(html, BrowserPage(), LinkRules{});
    EXPECT_EQ(links.size(), 2500u);
    std::atomic<bool> stop{true};
    EXPECT_TRUE(ScanLinks(html, BrowserPage(), LinkRules{}, &stop).empty()) << "a stopped scan ends";
}

// The scan's wait for an idle engine comes before each link value; a stop during it ends the scan.
TEST(LinkScannerTest, PaceComesBeforeEachLinkAndStopsTheScan) {
    // Neither the anchor without an href nor the image may call pace, or the count of ten calls
    // would be off.
    std::string html = "<a name=\"top\"> <img src=\"/i.gif\">";
    for (int i = 0; i < 10; ++i)
        html += "<a href=\"/p" + std::to_string(i) + ".html\">";
    for (int stopAt : {0, 4, 1}) {
        int asked = 0;
        LinkRules rules;
        // With stopAt 4 the fourth call returns false, which gives four calls and three links.
        // With 0 no call matches, since asked is at least 1 by then, and all ten links come.
        rules.pace = [&] { return ++asked != stopAt; };
        size_t links = ScanLinks(html, BrowserPage(), rules).size();
        EXPECT_EQ(asked, stopAt ? stopAt : 10) << stopAt;
        EXPECT_EQ(links, stopAt ? static_cast<size_t>(stopAt - 1) : 10u) << stopAt;
    }
}

}  // namespace
