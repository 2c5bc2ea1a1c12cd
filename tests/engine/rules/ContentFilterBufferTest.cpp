/*
 * Sends page text through the content filter and checks what comes out, what is counted and when a
 * page is blocked. A buffer takes the text in pieces through ScanPage, which appends to the output
 * whatever is already decided and holds back the rest until later pieces settle it; Finish must
 * come last. A page that is not blocked keeps its length, with removed bytes made up by blanks at
 * the end. Most tests repeat the scan with the text cut at other places, since the result must not
 * depend on how it arrives.
 */
#include "engine/rules/ContentFilterBuffer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "engine/rules/AdSites.h"
#include "engine/rules/HtmlAttribute.h"
#include "engine/rules/WordList.h"
#include "tests/platform/TempRoot.h"

namespace {

class ContentFilterBufferTest : public ::testing::Test {
  protected:
    // Two kinds of ad rule are set up: /ads/ in the header counts on any host, /banner only on
    // ads.test.
    ContentFilterBufferTest() {
        CAdSite header;
        header.m_fragments = {"/ads/"};
        m_ads.SetDefault(header, nullptr);
        auto site = std::make_unique<CAdSite>();
        site->m_site = "ads.test";
        site->m_fragments = {"/banner"};
        m_ads.Add(std::move(site));
        // The temporary stream is closed before the word list reads the file. Of its four lines,
        // the comment and the empty one give no entry, which leaves one word and one phrase.
        std::ofstream(m_root.Path() + "/sex.txt") << "; a comment\n\nsex\nadult film\n";
        m_sexWords = std::make_unique<CWordList>(m_root.Path() + "/sex.txt");
        m_tools.ads = &m_ads;
        m_tools.words[kSexWords] = m_sexWords.get();
    }

    // The whole answer through one buffer, in the pieces given, with its end.
    std::string Scan(const ContentRule& rule, const std::vector<std::string_view>& pieces,
                     CContentFilterBuffer** keep = nullptr, bool exempt = false) {
        // Each scan replaces the previous buffer, so a pointer handed out through keep is valid
        // only until the next Scan.
        m_buffer = std::make_unique<CContentFilterBuffer>(rule, m_tools, "www.page.test", exempt);
        std::string out;
        for (std::string_view piece : pieces)
            m_buffer->ScanPage(piece, out);
        m_buffer->Finish(out);
        if (keep) *keep = m_buffer.get();
        return out;
    }

    // Every split of the text in two gives the output of the whole.
    void ExpectSplitsAgree(const ContentRule& rule, std::string_view text) {
        std::string whole = Scan(rule, {text});
        // The cuts include both ends, so an empty first or last piece is tried too.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            std::string split = Scan(rule, {text.substr(0, cut), text.substr(cut)});
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_EQ(split, whole) << "cut at " << cut << " of: " << text;
        }
        // A sample of three-way splits.
        std::mt19937 random(static_cast<uint32_t>(text.size()));
        // The generator is seeded with the text's length, so a text gets the same cuts in every
        // run. Taking the remainder by size + 1 allows a cut at the very end.
        for (int n = 0; n < 50; ++n) {
            size_t a = random() % (text.size() + 1), b = random() % (text.size() + 1);
            // The cuts must be in order, since b - a is unsigned and would wrap round.
            if (a > b) std::swap(a, b);
            std::string split = Scan(rule, {text.substr(0, a), text.substr(a, b - a), text.substr(b)});
            ASSERT_EQ(split, whole) << "cuts at " << a << ", " << b << " of: " << text;
        }
    }

    TempRoot m_root;
    CAdSites m_ads{""};
    std::unique_ptr<CWordList> m_sexWords;
    ContentScanTools m_tools;
    // The tools point at the ad sites and word list above, and the buffer is built on the tools.
    // Being declared last, it is destroyed before them.
    std::unique_ptr<CContentFilterBuffer> m_buffer;
};

std::string Padded(std::string text, size_t length) {
    // Extends the expected text to the input's length with blanks. It would cut a longer text
    // short, so the text must not exceed the length.
    text.resize(length, ' ');
    return text;
}

// One fixture per tag row: the text, its switch, what is left of it, and the count it adds to.
struct RowCase {
    const char* name;
    // A pointer to member, so that one loop can turn on the switch each row names.
    bool ContentRule::*on;
    std::string_view in;
    std::string_view out;
    FilteredKind kind;
};

// A row takes out the whole element with its end tag, just one attribute, or a call inside a
// script. When an attribute goes, the blanks on both sides stay, hence the two in "<body
// text=red>". A replacement is no longer than its call: open() has 6 characters, too few for the
// 12 of new Object(), so it becomes null.
const RowCase kRowCases[] = {
    {"a href", &ContentRule::ads, "x<a href=\"http://ads.test/banner1\">buy</a>y", "xy", kFilteredAds},
    {"a href by the header", &ContentRule::ads, "x<A HREF=/ads/1.html>buy</a>y", "xy", kFilteredAds},
    {"script src", &ContentRule::ads, "x<script src=\"http://ads.test/banner.js\"></script>y", "xy",
     kFilteredAds},
    {"script popup", &ContentRule::popups, "<script>window.open('http://p.test/', 'w');</script>",
     "<script>new Object();</script>", kFilteredPopups},
    {"script short popup", &ContentRule::popups, "<script>a=open();</script>", "<script>a=null;</script>",
     kFilteredPopups},
    {"img src", &ContentRule::ads, "x<img src=\"//ads.test/banner.gif\" alt=\"\">y", "xy", kFilteredAds},
    {"body background", &ContentRule::backgroundImages, "<body background=\"b.gif\" text=red>",
     "<body  text=red>", kFilteredBackgroundImages},
    {"embed src", &ContentRule::backgroundSound, "<embed src=\"s.mid\">", "<embed >",
     kFilteredBackgroundSound},
    {"bgsound id", &ContentRule::backgroundSound, "<bgsound id=snd loop=1>", "<bgsound  loop=1>",
     kFilteredBackgroundSound},
    {"bgsound src", &ContentRule::backgroundSound, "<bgsound src=\"s.wav\">", "<bgsound >",
     kFilteredBackgroundSound},
    {"body onunload", &ContentRule::javaScript, "<body onunload=\"bye()\">", "<body >", kFilteredJavaScript},
    {"iframe src", &ContentRule::ads, "x<iframe src=\"http://ads.test/banner\">no frames</iframe>y", "xy",
     kFilteredAds},
    {"ilayer src", &ContentRule::ads, "x<ilayer src=\"/ads/l\"></ilayer>y", "xy", kFilteredAds},
    {"layer src", &ContentRule::ads, "x<layer src=\"/ads/l\"></layer>y", "xy", kFilteredAds},
    {"meta refresh", &ContentRule::autoRefresh, "<meta http-equiv=\"Refresh\" content=\"5\">",
     "<meta  content=\"5\">", kFilteredAutoRefresh},
    {"script language", &ContentRule::vbScript, "<script language=\"VBScript\">x</script>",
     "<script >x</script>", kFilteredVbScript},
    {"a onmouseover", &ContentRule::javaScript, "<a href=\"/p\" onMouseOver=\"go()\">p</a>",
     "<a href=\"/p\" >p</a>", kFilteredJavaScript},
    {"body onload", &ContentRule::javaScript, "<body onload=\"start()\">", "<body >", kFilteredJavaScript},
    {"applet code", &ContentRule::applets, "<applet code=\"A.class\"></applet>", "<applet ></applet>",
     kFilteredApplets},
    {"form action", &ContentRule::ads, "x<form action=\"http://ads.test/banner\"><input></form>y", "xy",
     kFilteredAds},
};

TEST_F(ContentFilterBufferTest, EachRowActsByItsSwitchAndSplitsChangeNothing) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        // For rows that belong to neither script switch, javaScript is on as a neighbour that must
        // leave the text alone. Otherwise every switch is off.
        ContentRule off;
        off.javaScript =
            c.on != &ContentRule::javaScript && c.on != &ContentRule::vbScript;  // on, but not this
        EXPECT_EQ(Scan(off, {c.in}), c.in);
        ContentRule on;
        on.*c.on = true;
        CContentFilterBuffer* buffer = nullptr;
        EXPECT_EQ(Scan(on, {c.in}, &buffer), Padded(std::string(c.out), c.in.size()));
        FilteredCounts expected{};
        expected[c.kind] = 1;
        // All other counts have to be zero. They are read before ExpectSplitsAgree, whose scans
        // replace the buffer.
        EXPECT_EQ(buffer->Counts(), expected);
        ExpectSplitsAgree(on, c.in);
    }
}

TEST_F(ContentFilterBufferTest, EveryRowOfATagTakesItsAttribute) {
    ContentRule rule;
    rule.backgroundImages = rule.javaScript = rule.popups = true;
    std::string_view text =
        "<body onload=\"a()\" background=b.gif onunload=c>"
        "<script language=javascript>open(1)</script>";
    CContentFilterBuffer* buffer = nullptr;
    // The three blanks are those that stood before the three attributes. onload, onunload and
    // language make up the three JavaScript counts.
    EXPECT_EQ(Scan(rule, {text}, &buffer), Padded("<body   ><script >null</script>", text.size()));
    FilteredCounts expected{};
    expected[kFilteredBackgroundImages] = 1;
    expected[kFilteredJavaScript] = 3;
    expected[kFilteredPopups] = 1;
    EXPECT_EQ(buffer->Counts(), expected);
    ExpectSplitsAgree(rule, text);
}

TEST_F(ContentFilterBufferTest, LinksThatAreNoAdsStay) {
    ContentRule rule;
    rule.ads = true;
    // The first link has the /banner path but not the ads.test host it belongs to, and the last
    // has no href to test.
    for (std::string_view text : {"<a href=\"http://other.test/banner\">x</a>", "<img src=\"/img/a.gif\">",
                                  "<a href=\"/p#ads/\">x</a>", "<a name=top>x</a>"})
        EXPECT_EQ(Scan(rule, {text}), text);
}

// Tags, attribute names in either case and end texts are found wherever a run of other bytes
// leaves them: at every offset around the lengths the searches take a step at a time.
TEST_F(ContentFilterBufferTest, TagsAreFoundAfterRunsOfAnyLength) {
    ContentRule rule;
    rule.ads = true;
    for (size_t run : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 80, 81, 200}) {
        SCOPED_TRACE(run);
        std::string before(run, 'x'), title(run, 't'), inside(run, 'i');
        // The run stands before the first tag, inside a quoted value ahead of the href, between
        // the elements and inside the script, so each search has to cross it.
        std::string text = before + "<a title=\"" + title + "\" HrEf=\"/ads/1.html\">buy</a>" + "y" + before +
                           "<SCRIPT src=\"/ads/s.js\">" + inside + "</Script>z";
        EXPECT_EQ(Scan(rule, {text}), Padded(before + "y" + before + "z", text.size()));
        // A split check scans the text once for every possible cut and 50 times more, so two run
        // lengths stand for the others.
        if (run == 17 || run == 65) ExpectSplitsAgree(rule, text);
    }
}

TEST_F(ContentFilterBufferTest, MarkupInsideQuotesIsNoTag) {
    ContentRule rule;
    rule.ads = true;
    // A quote straight before the tag, or with only blanks and a line break between, marks it as
    // part of a script's string, and it stays.
    for (std::string_view text :
         {"document.write(\"<img src=/ads/a.gif>\")", "document.write( '  \n<img src=/ads/a.gif>')"}) {
        EXPECT_EQ(Scan(rule, {text}), text);
        ExpectSplitsAgree(rule, text);
    }
    // Here the last quote closes an attribute value and its tag ends before the img, so the img is
    // a real tag. Its 20 characters become blanks.
    EXPECT_EQ(Scan(rule, {"=\"x\"> <img src=/ads/a.gif>"}), "=\"x\"> " + std::string(20, ' '));
}

TEST_F(ContentFilterBufferTest, ScriptCutByAPieceIsHeldUntilItsEnd) {
    ContentRule rule;
    rule.ads = true;
    CContentFilterBuffer buffer(rule, m_tools, "www.page.test", false);
    std::string out;
    // The text before the script goes out at once. The script is held back, since it can be
    // removed only as a whole, with its end tag.
    buffer.ScanPage("before<script src=\"/ads/x.js\">var a;", out);
    EXPECT_EQ(out, "before");
    buffer.ScanPage("</script>after", out);
    // The text behind the script follows directly, without blanks in its place; Finish adds the
    // missing length at the end.
    EXPECT_EQ(out, "beforeafter");
    buffer.Finish(out);
    EXPECT_EQ(out.size(), std::string_view("before<script src=\"/ads/x.js\">var a;</script>after").size());
}

TEST_F(ContentFilterBufferTest, UnendedElementGoesOutUnchangedInBoundedMemory) {
    ContentRule rule;
    rule.ads = true;
    rule.popups = true;
    std::string piece(64 * 1024, 'x');
    CContentFilterBuffer buffer(rule, m_tools, "www.page.test", false);
    std::string out, total;
    // The script never ends, so even its popup call goes out unchanged although the switch is on.
    buffer.ScanPage("<script>window.open(1);", out);
    total += "<script>window.open(1);";
    size_t largest = 0;
    for (int n = 0; n < 320; ++n) {  // 20 MiB
        buffer.ScanPage(piece, out);
        total += piece;
        // The difference is what the buffer is holding at that moment. It may reach the limit plus
        // one piece, because a whole piece arrives before anything is let go.
        largest = std::max(largest, total.size() - out.size());
    }
    buffer.Finish(out);
    EXPECT_LE(largest, CContentFilterBuffer::kMaxHold + piece.size());
    // EXPECT_EQ would print both 20 MiB texts on a failure.
    EXPECT_TRUE(out == total);
}

TEST_F(ContentFilterBufferTest, WordListsTestDescriptionsAndTitles) {
    ContentRule rule;
    rule.words[kSexWords] = true;
    // Words match whole and in either case: Sex is found, but sussex and sex2 are not. The
    // description, keywords and rating metas and the title are tested, author is not. A title of
    // 5115 + 4 = 5119 characters is still tested; one of 5120 is passed over even though it ends
    // in the word.
    struct {
        std::string text;
        bool blocked;
    } cases[] = {
        {"<meta name=\"description\" content=\"sex, and more\">", true},
        {"<meta name=\"keywords\" content=\"sussex downs\">", false},
        {"<meta name=\"keywords\" content=\"sex2\">", false},
        {"<meta name=\"rating\" content=\"adult film\">", true},
        {"<meta name=\"author\" content=\"sex\">", false},
        {"<title>Sex</title>", true},
        {"<title>" + std::string(5115, 'a') + " sex</title>", true},   // 5,119 characters
        {"<title>" + std::string(5116, 'a') + " sex</title>", false},  // 5,120
    };
    for (const auto& c : cases) {
        CContentFilterBuffer* buffer = nullptr;
        std::string out = Scan(rule, {c.text}, &buffer);
        EXPECT_EQ(buffer->IsBlocked(), c.blocked) << c.text.substr(0, 60);
        // A blocked page gives no output at all, not even the blanks that make up its length.
        EXPECT_EQ(out.empty(), c.blocked);
        // The same text from an exempt page must go through. This scan replaces the buffer, so the
        // first one's answer had to be read before it.
        Scan(rule, {c.text}, &buffer, true);
        EXPECT_FALSE(buffer->IsBlocked()) << "exempt: " << c.text.substr(0, 60);
    }
    // With this switch a blocked page also asks for its site to be banned.
    rule.automaticBan = true;
    CContentFilterBuffer* buffer = nullptr;
    Scan(rule, {"<title>sex</title>"}, &buffer);
    EXPECT_TRUE(buffer->BansSite());
}

TEST_F(ContentFilterBufferTest, HeadEndsAtBodyOrAfterItsLimit) {
    ContentRule rule;
    rule.words[kSexWords] = true;
    CContentFilterBuffer buffer(rule, m_tools, "www.page.test", false);
    std::string out;
    buffer.ScanPage("<html><head><title>fine</title></head>", out);
    // The end tag of the head does not settle it; the body tag does, in either case.
    EXPECT_FALSE(buffer.HeadPassed());
    buffer.ScanPage("<BODY><p>first words", out);
    EXPECT_TRUE(buffer.HeadPassed());

    CContentFilterBuffer longHead(rule, m_tools, "www.page.test", false);
    // Without a body tag the head counts as passed once kHeadBytes have been scanned.
    longHead.ScanPage(std::string(CContentFilterBuffer::kHeadBytes, 'x'), out);
    EXPECT_TRUE(longHead.HeadPassed());
    ContentRule noWords;
    noWords.ads = true;
    // With no word list switched on there is no head to wait for, so it counts as passed before
    // any text is scanned.
    EXPECT_TRUE(CContentFilterBuffer(noWords, m_tools, "", false).HeadPassed());
}

TEST(HtmlAttribute, ReadValue) {
    // Reading starts right behind the attribute's name, and end is the offset behind the value,
    // including its closing quote: in ="a b"> the quote is at 5, so end is 6. An address loses its
    // fragment and gains http: before //, but end still counts the fragment, 1 + 10 + 5 = 16. A
    // value whose end has not arrived gives none, as does text that does not go on with an equals
    // sign.
    struct {
        const char* text;
        bool found;
        const char* value;
        size_t end;
    } cases[] = {
        {"=\"a b\">", true, "a b", 6}, {" \t\r\n= x y>", true, "x", 7},
        {"=x>", true, "x", 2},         {"=//h.test/p#frag>", true, "http://h.test/p", 16},
        {"x=y>", false, "", 0},        {"=\"open", false, "", 0},
        {"=open", false, "", 0},
    };
    for (const auto& c : cases) {
        std::optional<HtmlAttributeValue> read = ReadHtmlAttributeValue(c.text, 0);
        ASSERT_EQ(read.has_value(), c.found) << c.text;
        // An empty result must not be dereferenced, and the ASSERT above lets it pass where none
        // is expected.
        if (!read) continue;
        EXPECT_EQ(read->value, c.value) << c.text;
        EXPECT_EQ(read->end, c.end) << c.text;
    }
}

}  // namespace
