// Scans arbitrary bytes as a page in random pieces. The first byte picks the rule's switches, the
// second the word lists and the seed of the pieces' lengths. Whatever the bytes, the scan never
// sends more than it was given, a complete answer keeps its length, and the pieces give the output
// of the whole page.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "engine/rules/AdSites.h"
#include "engine/rules/ContentFilterBuffer.h"
#include "engine/rules/WordList.h"

namespace {

const CAdSites& Ads() {
    static CAdSites* ads = [] {
        auto* made = new CAdSites("");
        CAdSite header;
        header.m_fragments = {"/ads/", "banner"};
        made->SetDefault(header, nullptr);
        auto site = std::make_unique<CAdSite>();
        site->m_site = "ads.test";
        site->m_fragments = {"/x"};
        site->m_redirectsAreAds = 1;
        made->Add(std::move(site));
        return made;
    }();
    return *ads;
}

std::string Scan(const ContentRule& rule, std::string_view page, uint32_t seed, bool* blocked) {
    ContentScanTools tools;
    tools.ads = &Ads();
    CContentFilterBuffer buffer(rule, tools, "www.page.test", false);
    std::mt19937 random(seed);
    std::string out;
    size_t at = 0;
    while (at < page.size()) {
        size_t length = seed == 0 ? page.size() : 1 + random() % 64;
        std::string_view piece = page.substr(at, length);
        buffer.ScanPage(piece, out);
        at += piece.size();
        if (out.size() > at) __builtin_trap();
    }
    buffer.Finish(out);
    *blocked = buffer.IsBlocked();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ContentRule rule;
    bool ContentRule::*switches[] = {&ContentRule::ads,
                                     &ContentRule::popups,
                                     &ContentRule::javaScript,
                                     &ContentRule::vbScript,
                                     &ContentRule::autoRefresh,
                                     &ContentRule::backgroundImages,
                                     &ContentRule::backgroundSound,
                                     &ContentRule::applets};
    for (size_t bit = 0; bit < 8; ++bit)
        rule.*switches[bit] = (data[0] >> bit) & 1;
    std::string_view page(reinterpret_cast<const char*>(data) + 2, size - 2);
    bool wholeBlocked = false, piecesBlocked = false;
    std::string whole = Scan(rule, page, 0, &wholeBlocked);
    std::string pieces = Scan(rule, page, data[1] | 1u, &piecesBlocked);
    if (!wholeBlocked && whole.size() != page.size()) __builtin_trap();
    if (whole != pieces || wholeBlocked != piecesBlocked) __builtin_trap();
    return 0;
}
