// The page scanner's speed on ordinary and adversarial pages (tags with no end in reach, one end far
// away, unbalanced script calls): MB/s of each 4 MiB page scanned with every switch and a word list
// on, in 64 KiB pieces and in 1 KiB ones. Every line should read tens of MB/s or more: a slow one
// means work repeated over the text.
// Usage: PageScannerBench
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/rules/AdSites.h"
#include "engine/rules/ContentFilterBuffer.h"
#include "engine/rules/WordList.h"

namespace {

std::string Repeat(std::string_view unit, size_t size) {
    std::string page;
    while (page.size() < size)
        page.append(unit);
    return page;
}

double Scan(const ContentScanTools& tools, const ContentRule& rule, const std::string& page, size_t piece) {
    CContentFilterBuffer scanner(rule, tools, "www.page.test", false);
    std::string out;
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < page.size(); at += piece) {
        out.clear();
        scanner.ScanPage(std::string_view(page).substr(at, piece), out);
    }
    scanner.Finish(out);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(page.size()) / (1 << 20) / took.count();
}

}  // namespace

int main() {
    CAdSites ads("");
    CAdSite header;
    header.m_fragments = {"/ads/"};
    ads.SetDefault(header, nullptr);
    std::string wordFile = "/tmp/PageScannerBench-words.txt";
    std::ofstream(wordFile) << "sex\n";
    CWordList words(wordFile);
    ContentScanTools tools;
    tools.ads = &ads;
    tools.words[0] = &words;
    ContentRule rule;
    rule.ads = rule.popups = rule.javaScript = rule.vbScript = rule.autoRefresh = true;
    rule.backgroundImages = rule.backgroundSound = rule.applets = true;
    rule.words[0] = true;
    constexpr size_t kPage = 4 << 20;
    const std::pair<const char*, std::string> pages[] = {
        {"plain HTML",
         Repeat("<p>Item <a href=\"/a/b.html\">more</a> <img src=\"/i.gif\" alt=\"\"></p>\n", kPage)},
        {"<img src= without >", Repeat("<img src=", kPage)},
        {"<img src= then one >", Repeat("<img src=", kPage) + ">"},
        {"<a href= without </a>", Repeat("<a href=/ads/x>", kPage)},
        {"<script open( unclosed", "<script>" + Repeat("<script open((", kPage) + ")</script>"},
        {"<title without end", Repeat("<title>", kPage)},
        {"<title in a long title", Repeat(Repeat("<title>", 5000) + "</title>", kPage)},
        {"<meta content without >", Repeat("<meta keywords content=", kPage)},
    };
    for (const auto& [name, page] : pages)
        std::printf("%-26s %8.1f MB/s in 64 KiB pieces %8.1f MB/s in 1 KiB pieces\n", name,
                    Scan(tools, rule, page, 64 << 10), Scan(tools, rule, page, 1 << 10));
    return 0;
}
