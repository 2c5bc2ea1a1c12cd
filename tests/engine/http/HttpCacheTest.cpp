/*
 * Drives CHttpCache in a temporary folder: answers are offered piece by piece, finished and
 * fetched again, and the served bytes, the files and the index on disk are checked. Pieces must
 * come in order from 0 under one connection id, and FinishRequest makes the entry servable; Offer,
 * Put and Fetch wrap that sequence. The fixture hands the cache its clock, caps, refused hosts and
 * client count as callbacks, so a test changes a member and the running cache sees it.
 * StoreResponse gives 0 for an accepted piece, and Put gives 101 for a stored answer.
 */
#include "engine/http/HttpCache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Archive.h"
#include "platform/Format.h"
#include "shared/records/HttpHeader.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"
#include "tests/shared/ScopedTimeZone.h"

namespace fs = std::filesystem;

namespace {

// The unit of the caps, in bytes. With a cap of one unit, two bodies of 400000 fit (800000) and a
// third does not (1200000).
constexpr int64_t kUnit = 1024000;
constexpr const char* kServer = "Brackenfold/9.9";
// Tue, 14 Nov 2023 22:13:20 GMT
constexpr int64_t kLastModified = 1700000000;
constexpr const char* kLastModifiedText = "Tue, 14 Nov 2023 22:13:20 GMT";

// A missing file reads as an empty string, so comparing with text that is not empty also proves
// that the file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // Opening an ofstream does not create folders, so the parent has to be there first. The
    // temporary stream closes at the end of its statement, so the bytes are written before the
    // helper returns.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Body(size_t size) {
    std::string body(size, 'x');
    // A repeating alphabet makes a piece cut at the wrong offset visible, unless it is off by a
    // multiple of 26. Byte 4096, for example, is 'o', since 4096 % 26 is 14.
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

std::string Answer(const std::string& extra = "", const char* status = "200 OK") {
    // The extra text is appended after Format has run, so a percent sign in it is harmless. Each
    // extra line must bring its own line end, as the closing blank line follows directly.
    return Format("HTTP/1.0 %s\r\nContent-Type: text/html\r\n", status) + extra + "\r\n";
}

class HttpCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_folder);
        Open();
    }

    HttpCacheOptions Options() {
        HttpCacheOptions options;
        options.folder = m_folder;
        options.indexName = "Brackenfold.HTTP";
        options.diskCap = [this] { return m_cap; };
        options.memoryCap = [this] { return m_memoryCap; };
        // Fixed at 300 seconds; the periodic store test expects nothing after exactly 300 and a
        // store after 301.
        options.storeIndexAfter = [] { return 300; };
        options.isRefused = [this](const std::string& host) { return m_refused.count(host) > 0; };
        options.clientCount = [this] { return m_clients; };
        options.server = kServer;
        options.now = [this] { return m_clock; };
        return options;
    }
    void Open() { m_cache = std::make_unique<CHttpCache>(Options()); }
    void Restart() {
        // The old cache must be gone before the new one is built, because its destruction writes
        // the index that the new one reads. Assigning a new cache without this reset would build
        // it first, from an outdated index.
        m_cache.reset();
        Open();
    }

    static CHttpHeader Request(const std::string& url, uint32_t transfer = 1, const std::string& extra = "") {
        CHttpHeader request("GET " + url + " HTTP/1.0\r\n" + extra + "\r\n");
        // The connection id names the transfer that owns an entry while it is filled, so two
        // requests for one URL with different ids compete for it.
        request.m_connectionId = transfer;
        return request;
    }

    // Offers the answer in pieces as a relay would; the first refusal, or 0.
    int Offer(CHttpHeader& request, const std::string& header, const std::string& body,
              size_t pieceSize = 3000, int32_t firstPiece = 0) {
        CHttpHeader response(header);
        // Header and body are cut as one stream, so the first piece holds the header and the start
        // of the body. With the plain 44-byte header and pieces of 3000, that is 2956 bytes of
        // body.
        std::string all = header + body;
        int32_t index = 0;
        // The test on index makes sure that even an empty answer is offered once.
        for (size_t at = 0; at < all.size() || index == 0; at += pieceSize, ++index) {
            // Skipped pieces still move the offset and the number on, so firstPiece 1 begins with
            // the bytes from 3000 on, numbered 1.
            if (index < firstPiece) continue;
            response.SetBody(all.substr(at, pieceSize), index);
            if (int reason = m_cache->StoreResponse(request, response)) return reason;
        }
        return 0;
    }

    // Offered, finished complete; the reason or the finish's result as 100 + result.
    int Put(const std::string& url, const std::string& header, const std::string& body, uint32_t transfer = 1,
            const std::string& requestExtra = "") {
        CHttpHeader request = Request(url, transfer, requestExtra);
        if (int reason = Offer(request, header, body)) return reason;
        // The 100 keeps the finish's result apart from refusal reasons such as 7, 8, 12 and 15:
        // 101 means stored, 100 that the finish gave 0.
        return 100 + m_cache->FinishRequest(request, true);
    }

    // Every piece the cache gives, joined; empty when it gives none.
    std::string Fetch(CHttpHeader& request, int* current = nullptr) {
        std::string all, piece;
        int fresh = 1;
        // ServeRequest gives 0 past the last piece, which ends the loop. A miss ends it at index 0
        // and leaves the result empty.
        for (int index = 0; m_cache->ServeRequest(request, index, &piece, fresh); ++index)
            all += piece;
        if (current) *current = fresh;
        return all;
    }
    std::string Fetch(const std::string& url) {
        CHttpHeader request = Request(url);
        return Fetch(request);
    }

    // The header of a hit now: dated by the clock, the stored time as Last-Modified.
    std::string Header(const std::string& type, int64_t length, const std::string& extra = "",
                       const char* modified = kLastModifiedText) {
        // The Date comes from m_clock at the time of this call, so the expected header must be
        // built after the last change of the clock. The cast fits the length to %lld whatever type
        // int64_t is.
        return Format(
            "HTTP/1.0 200 OK\r\nServer: %s\r\nContent-type: %s\r\nDate: %s\r\nLast-Modified: "
            "%s%s\r\nContent-length: %lld\r\n\r\n",
            kServer, type.c_str(), Now().c_str(), modified, extra.c_str(), static_cast<long long>(length));
    }
    std::string Now() const { return http::FormatHttpDate(http::ToGmtFields(m_clock)); }

    // Every regular file below the temporary root, relative to it.
    std::set<std::string> FilesUnderRoot() const {
        std::set<std::string> files;
        // Folders are passed over, so empty ones left behind still compare equal to an empty set.
        for (const auto& item : fs::recursive_directory_iterator(m_root.Path()))
            if (item.is_regular_file()) files.insert(fs::relative(item.path(), m_root.Path()).string());
        return files;
    }

    // Berlin is one or two hours off GMT, so a date made from local time would miss the expected
    // texts. Being the first member, the zone is set before the cache is opened and restored after
    // it is gone.
    ScopedTimeZone m_zone{"Europe/Berlin"};
    TempRoot m_root;
    // Needs m_root, so it must stay declared after it. It ends in a slash because the tests append
    // file names directly.
    std::string m_folder = m_root.Path() + "/Brackenfold/HTTP Cache/";
    int64_t m_cap = 50 * kUnit;
    int64_t m_memoryCap = 50 * kUnit;
    std::set<std::string> m_refused;
    int32_t m_clients = 0;
    // Sat, 09 Mar 2024 16:00:00 GMT. Time stands still unless a test moves it, so dates and ages
    // are exact.
    CTime m_clock{1710000000};
    // Declared last and so destroyed first, while the folder and the members its callbacks read
    // still exist; its destruction may write the index.
    std::unique_ptr<CHttpCache> m_cache;
};

const std::string kModified = std::string("Last-Modified: ") + kLastModifiedText + "\r\n";

TEST_F(HttpCacheTest, StoredAnswerIsServedFromItsFileInPiecesWithTheRebuiltHeader) {
    std::string body = Body(5000);
    CHttpHeader request = Request("http://example.com/dir/page.html", 7);
    CHttpHeader answer(Answer(kModified + "Content-Length: 5000\r\n"));
    answer.m_serverAddress = "192.0.2.1";
    std::string all = Answer(kModified + "Content-Length: 5000\r\n") + body;
    // The answer is stored in cuts of 1000 bytes and the rest, header included, but served in cuts
    // of 4096 bytes of body; the two do not depend on each other.
    answer.SetBody(all.substr(0, 1000), 0);
    ASSERT_EQ(m_cache->StoreResponse(request, answer), 0);
    answer.SetBody(all.substr(1000), 1);
    ASSERT_EQ(m_cache->StoreResponse(request, answer), 0);
    // Until it is finished, nobody is served a half answer.
    EXPECT_EQ(Fetch("http://example.com/dir/page.html"), "");
    // A minute passes before the finish, so the cache time checked below cannot be that of the
    // first piece.
    m_clock = m_clock + CTimeSpan(60);
    ASSERT_EQ(m_cache->FinishRequest(request, true), 1);

    std::string file = m_folder + "example.com/dir/page.html";
    // The file holds the body alone. The header is rebuilt from the entry each time it is served,
    // and the file's own modification time is set to the answer's Last-Modified.
    EXPECT_EQ(ReadAll(file), body);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, kLastModified);
    EXPECT_EQ(m_cache->GetDiskTotal(), 5000);

    CHttpHeader asking = Request("http://example.com/dir/page.html", 9);
    std::string piece;
    int current = -1;
    ASSERT_EQ(m_cache->ServeRequest(asking, 0, &piece, current), 1);
    EXPECT_EQ(current, 1);
    // Piece 0 is the header and the first 4096 bytes, piece 1 the remaining 904 of 5000, and piece
    // 2 does not exist.
    EXPECT_EQ(piece, Header("text/html", 5000) + body.substr(0, 4096));
    ASSERT_EQ(m_cache->ServeRequest(asking, 1, &piece, current), 1);
    EXPECT_EQ(piece, body.substr(4096));
    EXPECT_EQ(m_cache->ServeRequest(asking, 2, &piece, current), 0);
    EXPECT_EQ(asking.m_serverAddress, "192.0.2.1");
    EXPECT_EQ(asking.m_cacheTime, m_clock);
    // Without a buffer: only whether the file is there.
    EXPECT_EQ(m_cache->ServeRequest(asking, 0, nullptr, current), 1);
    // Each answer is dated when it is given; the stored time stays its Last-Modified.
    for (const char* date : {"Sat, 09 Mar 2024 16:02:00 GMT", "Sat, 09 Mar 2024 16:03:00 GMT"}) {
        // The clock stood at 16:01:00 after the finish, so the two rounds reach 16:02:00 and
        // 16:03:00.
        m_clock = m_clock + CTimeSpan(60);
        ASSERT_EQ(m_cache->ServeRequest(asking, 0, &piece, current), 1);
        EXPECT_NE(
            piece.find(std::string("\r\nDate: ") + date + "\r\nLast-Modified: " + kLastModifiedText + "\r\n"),
            std::string::npos)
            << piece.substr(0, 200);
    }
}

TEST_F(HttpCacheTest, AnswersAreTheSameWhateverPartOfTheBodiesMemoryHolds) {
    struct Case {
        const char* name;
        int64_t memoryCap;
    };
    // The bodies add up to 16193 bytes. With 6000 any one of them fits but no two that have bytes,
    // as the smallest pair is 3000 + 4096.
    const Case cases[] = {{"files only", 0}, {"room for one body", 6000}, {"room for all", 50 * kUnit}};
    // The sizes lie around the serving piece of 4096: exactly one full piece, one byte more, and
    // an empty body that gives just a header.
    const std::string bodies[] = {"", Body(5000), Body(3000), Body(4096), Body(4097)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_memoryCap = c.memoryCap;
        auto url = [&](size_t i) { return Format("http://%zu.example/page", i); };
        for (size_t i = 0; i < std::size(bodies); ++i)
            ASSERT_EQ(Put(url(i), Answer(kModified), bodies[i]), 101);
        // Twice each, then after a restart (which reads the files again) twice more.
        for (int round = 0; round < 4; ++round) {
            // The restart comes after two rounds, so rounds 2 and 3 begin with nothing in memory.
            if (round == 2) Restart();
            for (size_t i = 0; i < std::size(bodies); ++i)
                EXPECT_EQ(Fetch(url(i)),
                          Header("text/html", static_cast<int64_t>(bodies[i].size())) + bodies[i])
                    << url(i) << " round " << round;
        }
        // The next case uses the same URLs, and a stored entry gives way only to a newer answer,
        // so the cache has to be emptied first.
        m_cache->ClearAndReport();
    }
}

TEST_F(HttpCacheTest, RebuiltHeaderCarriesExpiresAndCookie) {
    ASSERT_EQ(
        Put("http://example.com/e.txt",
            "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nExpires: Wed, 01 Jan 2031 00:00:00 GMT\r\n" +
                kModified + "Cookie: a=b\r\n\r\n",
            "hello"),
        101);
    // The whole text is compared, so the order of the lines counts too: Expires stands before
    // Content-length and the stored Cookie after it.
    EXPECT_EQ(
        Fetch("http://example.com/e.txt"),
        Format(
            "HTTP/1.0 200 OK\r\nServer: %s\r\nContent-type: text/plain\r\nDate: %s\r\nLast-Modified: "
            "%s\r\nExpires: Wed, 01 Jan 2031 00:00:00 GMT\r\nContent-length: 5\r\nCookie: a=b\r\n\r\nhello",
            kServer, Now().c_str(), kLastModifiedText));
}

TEST_F(HttpCacheTest, MovedAnswersGiveHeaderAndPageAtPieceZeroOnly) {
    struct Case {
        const char* status;
        int code;
        const char* text;
    };
    // The status line is rebuilt from the code alone, so the origin's "302 Found" comes back as
    // "302 Moved Temporarily".
    for (const Case& c : {Case{"301 Moved Permanently", 301, "Moved Permanently"},
                          Case{"302 Found", 302, "Moved Temporarily"}}) {
        SCOPED_TRACE(c.status);
        std::string url = Format("http://moved.example/%d", c.code);
        ASSERT_EQ(Put(url,
                      Format("HTTP/1.0 %s\r\nLocation: http://elsewhere.example/new\r\n", c.status) +
                          kModified + "\r\n",
                      ""),
                  101);
        std::string page = Format(
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n<HTML><HEAD>\r\n<TITLE>%d Moved "
            "Permanently</TITLE>\r\n</HEAD><BODY>\r\n<H1>Moved Permanently</H1>\r\nThe document has moved <A "
            "HREF=\"http://elsewhere.example/new\">here</A>\r\n<P>\r\n</BODY></HTML>",
            c.code);
        std::string header = Format(
            "HTTP/1.0 %d %s\r\nServer: %s\r\nContent-type: text/html\r\nLocation: "
            "http://elsewhere.example/new\r\nDate: %s\r\nLast-Modified: %s\r\nContent-length: %zu\r\n\r\n",
            c.code, c.text, kServer, Now().c_str(), kLastModifiedText, page.size());
        EXPECT_EQ(Fetch(url), header + page);
        // The page is made from the stored Location at each request, so there is no body to keep
        // and no file is written.
        EXPECT_FALSE(fs::exists(m_folder + Format("moved.example/%d", c.code)));
    }
}

TEST_F(HttpCacheTest, IfModifiedSinceAnswersCurrentUnlessTheEntryIsNewer) {
    ASSERT_EQ(Put("http://example.com/a.html", Answer(kModified), "body"), 101);
    struct Case {
        const char* since;
        int result, current;
    };
    // Result 0 with current 0 means the browser's copy is still good: no piece is given although
    // the entry exists. Equal times count as unmodified, and only the earlier date gets the stored
    // answer.
    const Case cases[] = {
        {"Tue, 14 Nov 2023 22:13:20 GMT", 0, 0},  // equal
        {"Wed, 15 Nov 2023 00:00:00 GMT", 0, 0},  // later
        {"Mon, 13 Nov 2023 00:00:00 GMT", 1, 1},  // earlier: the browser's copy is old
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        CHttpHeader request =
            Request("http://example.com/a.html", 2, std::string("If-Modified-Since: ") + c.since + "\r\n");
        std::string piece;
        int current = -1;
        EXPECT_EQ(m_cache->ServeRequest(request, 0, &piece, current), c.result);
        EXPECT_EQ(current, c.current);
        // The cache time is filled in even when no piece is given.
        EXPECT_EQ(request.m_cacheTime, m_clock);
    }
}

TEST_F(HttpCacheTest, ExpiredOrNoCacheEntriesAreServedOnlyToTheEnginesOwnReads) {
    struct Case {
        const char* name;
        std::string extra;
        bool served;
    };
    // An Expires that cannot be read as a date counts as past, while an answer without one stays
    // servable.
    const Case cases[] = {
        {"future", "Expires: Wed, 01 Jan 2031 00:00:00 GMT\r\n", true},
        {"past", "Expires: Wed, 01 Jan 2020 00:00:00 GMT\r\n", false},
        {"unparsable", "Expires: 0\r\n", false},
        {"none", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = std::string("http://example.com/") + c.name;
        // Expired answers are stored like the others; the expiry matters when they are served.
        ASSERT_EQ(Put(url, Answer(c.extra), "body"), 101);
        EXPECT_EQ(!Fetch(url).empty(), c.served);
        CHttpHeader internal = Request(url);
        // Marks the request as the engine's own read, which gets the entry whatever its expiry
        // says.
        internal.m_cacheValues[CHttpCache::kInternalReadValue] = 1;
        EXPECT_FALSE(Fetch(internal).empty());
    }
}

TEST_F(HttpCacheTest, RefusalsGiveTheirReasonAndStoreNothing) {
    m_refused = {"refused.example"};
    struct Case {
        const char* name;
        std::string url, requestExtra, answer;
        int reason;
    };
    // Reason 7 stands for what the headers of request or answer rule out, 12 for a refused host, a
    // host of ".." and the password cookie, 15 for a query. The first length is one byte over the
    // cap of 50 * 1024000 = 51200000.
    const Case cases[] = {
        {"longer than the cap", "http://example.com/big", "", Answer("Content-Length: 51200001\r\n"), 7},
        {"no-cache", "http://example.com/nc", "", Answer("Pragma: no-cache\r\n"), 7},
        {"refused host", "http://refused.example/a", "", Answer(), 12},
        {"password cookie on text", "http://example.com/c", "Cookie: Password=1\r\n", Answer(), 12},
        {"query", "http://example.com/q?x=1", "", Answer(), 15},
        {"Set-Cookie", "http://example.com/s", "", Answer("Set-Cookie: id=1\r\n"), 7},
        {"private", "http://example.com/p", "", Answer("Cache-Control: private, max-age=60\r\n"), 7},
        {"no-store", "http://example.com/ns", "", Answer("Cache-Control: no-store\r\n"), 7},
        {"Authorization", "http://example.com/auth", "Authorization: Basic dTpw\r\n", Answer(), 7},
        {"gzip", "http://example.com/gz", "", Answer("Content-Encoding: gzip\r\n"), 7},
        {"chunked", "http://example.com/ch", "", Answer("Transfer-Encoding: chunked\r\n"), 7},
        {"Vary on a user's key", "http://example.com/v", "X-Api-Key: alice\r\n",
         Answer("Vary: X-Api-Key\r\n"), 7},
        {"Vary on the encoding and more", "http://example.com/v2", "",
         Answer("Vary: Accept-Encoding\r\nVary: Accept-Language\r\n"), 7},
        {"Vary: *", "http://example.com/v3", "", Answer("Vary: *\r\n"), 7},
        {"host ..", "http://../x", "", Answer(), 12},
        {"Host: ..", "/x", "Host: ..\r\n", Answer(), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpHeader request = Request(c.url, 1, c.requestExtra);
        EXPECT_EQ(Offer(request, c.answer, "body"), c.reason);
        // After a refusal there is no entry, so the finish gives 0 and writes nothing.
        EXPECT_EQ(m_cache->FinishRequest(request, true), 0);
    }
    // The answer is the same one that is accepted for a GET, so the method alone causes the
    // refusal.
    CHttpHeader post("POST http://example.com/form HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Offer(post, Answer(), "body"), 7);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
    EXPECT_EQ(FilesUnderRoot(), std::set<std::string>{});

    // What the mended checks do not refuse still goes in.
    EXPECT_EQ(Put("http://example.com/identity", Answer("Content-Encoding: identity\r\n"), "body"), 101);
    EXPECT_EQ(Put("http://example.com/cookie", Answer(), "body", 1, "Cookie: session=1\r\n"), 101);
    // A plain body suits every browser, whatever encodings it takes.
    EXPECT_EQ(Put("http://example.com/vary", Answer("Vary: accept-encoding\r\n"), "body"), 101);
}

TEST_F(HttpCacheTest, CapZeroCachesNothing) {
    m_cap = 0;
    // A stated length is checked against the cap before anything is held, giving 7. Without one,
    // the refusal comes from the bytes themselves and is 8.
    EXPECT_EQ(Put("http://example.com/a", Answer("Content-Length: 4\r\n"), "body"), 7);
    EXPECT_EQ(Put("http://example.com/b", Answer(), "body"), 8);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
}

TEST_F(HttpCacheTest, SecondAnswerReplacesTheStoredOneOnlyWhenNewer) {
    struct Case {
        const char* name;
        std::string extra;
        int reason;
        const char* body;
    };
    // The stored answer has a Last-Modified of 14 Nov 2023 and no Date. One later time, in either
    // header, is enough to replace it, even beside an earlier Last-Modified; without a later time
    // the offer ends with 8 and the old body stays.
    const Case cases[] = {
        {"later Last-Modified", "Last-Modified: Wed, 15 Nov 2023 00:00:00 GMT\r\n", 101, "new"},
        {"neither Date nor Last-Modified", "", 8, "old"},
        {"Date not later", "Date: Mon, 13 Nov 2023 00:00:00 GMT\r\n", 8, "old"},
        {"later Date", "Date: Wed, 15 Nov 2023 00:00:00 GMT\r\n", 101, "new"},
        {"earlier Last-Modified but later Date",
         "Last-Modified: Mon, 13 Nov 2023 00:00:00 GMT\r\nDate: Wed, 15 Nov 2023 00:00:00 GMT\r\n", 101,
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name, blanks included, is the path, so each case starts with an entry and a
        // file of its own.
        std::string url = std::string("http://example.com/") + c.name;
        ASSERT_EQ(Put(url, Answer(kModified), "old"), 101);
        EXPECT_EQ(Put(url, Answer(c.extra), "new", 2), c.reason);
        EXPECT_EQ(ReadAll(m_folder + "example.com/" + Format("%s", c.name)), c.body);
        EXPECT_TRUE(Fetch(url).ends_with(std::string("\r\n\r\n") + c.body));
    }
}

TEST_F(HttpCacheTest, EachEntryBelongsToTheTransferThatBeganIt) {
    std::string header = Answer();
    std::string body = Body(4000);
    CHttpHeader owner = Request("http://example.com/shared", 1);
    CHttpHeader other = Request("http://example.com/shared", 2);
    CHttpHeader answer(header);
    answer.SetBody(header + body.substr(0, 1000), 0);
    ASSERT_EQ(m_cache->StoreResponse(owner, answer), 0);

    EXPECT_EQ(m_cache->StoreResponse(other, answer), 8);  // its own first piece
    answer.SetBody(body.substr(1000, 1000), 1);
    EXPECT_EQ(m_cache->StoreResponse(other, answer), 8);  // a piece for the owner's entry
    // Neither finishing nor releasing by another transfer may touch the owner's half-filled entry.
    // The count of 1 and the owner's successful finish below show that it survived.
    EXPECT_EQ(m_cache->FinishRequest(other, true), 0);
    m_cache->ReleaseEntry(other);
    EXPECT_EQ(m_cache->GetEntryCount(), 1u);

    // The answer still holds piece 1, the one just refused to the other transfer; from the owner
    // it is accepted.
    ASSERT_EQ(m_cache->StoreResponse(owner, answer), 0);
    answer.SetBody(body.substr(2000), 2);
    ASSERT_EQ(m_cache->StoreResponse(owner, answer), 0);
    ASSERT_EQ(m_cache->FinishRequest(owner, true), 1);
    EXPECT_EQ(ReadAll(m_folder + "example.com/shared"), body);

    // Releasing drops only the transfer's own entry while in memory.
    CHttpHeader third = Request("http://example.com/released", 3);
    ASSERT_EQ(Offer(third, header, "abc"), 0);
    m_cache->ReleaseEntry(third);
    EXPECT_EQ(m_cache->FinishRequest(third, true), 0);
    // The owner's entry is finished and on disk by now, so releasing it changes nothing and it is
    // still served.
    m_cache->ReleaseEntry(owner);
    EXPECT_FALSE(Fetch("http://example.com/shared").empty());
}

TEST_F(HttpCacheTest, OutOfOrderPieceIsRefusedAndAnIncompleteAnswerDropped) {
    CHttpHeader request = Request("http://example.com/gap");
    EXPECT_EQ(Offer(request, Answer(), Body(7000), 3000, 0), 0);
    CHttpHeader late("HTTP/1.0 200 OK\r\n\r\n");
    // The 44-byte header and 7000 bytes of body made pieces 0, 1 and 2, so 3 would be next and 5
    // leaves a gap.
    late.SetBody("zz", 5);
    EXPECT_EQ(m_cache->StoreResponse(request, late), 8);
    // False says that the answer broke off; what was held is dropped instead of being stored as if
    // it were whole.
    EXPECT_EQ(m_cache->FinishRequest(request, false), 0);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
    // A later piece without its first begins nothing.
    CHttpHeader orphan = Request("http://example.com/orphan");
    EXPECT_EQ(Offer(orphan, Answer(), Body(7000), 3000, 1), 8);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
    EXPECT_EQ(FilesUnderRoot(), std::set<std::string>{});
}

TEST_F(HttpCacheTest, AnswerOfUnknownLengthStopsBeingHeldPastTheCap) {
    m_cap = kUnit;
    CHttpHeader request = Request("http://example.com/stream");
    // Three pieces hold 899956 bytes of body, below the cap of 1024000; the fourth brings it to
    // 1100000 and is refused, and the whole entry goes with it.
    EXPECT_EQ(Offer(request, Answer(), Body(1100000), 300000), 8);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
    EXPECT_EQ(m_cache->FinishRequest(request, true), 0);
    EXPECT_EQ(FilesUnderRoot(), std::set<std::string>{});
    // Two answers in memory together are held to the cap as well.
    CHttpHeader first = Request("http://example.com/one", 1), second = Request("http://example.com/two", 2);
    // The piece size is larger than the answer, so each is offered in one piece. The second would
    // raise the bytes in memory to 1200000, over the cap.
    EXPECT_EQ(Offer(first, Answer(), Body(600000), 700000), 0);
    EXPECT_EQ(Offer(second, Answer(), Body(600000), 700000), 8);
    EXPECT_EQ(m_cache->FinishRequest(first, true), 1);
    // The first answer has left memory for the disk with its finish, so there is room for this
    // one; on disk the two make 1000000, still under the cap.
    EXPECT_EQ(Put("http://example.com/three", Answer(), Body(400000), 3), 101);
}

TEST_F(HttpCacheTest, TrimmingDeletesTheOldestFirstDownToTheCap) {
    m_cap = kUnit;
    std::string body = Body(400000);
    for (const char* host : {"a.example", "b.example", "c.example"}) {
        // Ten seconds between the answers give each a different age, so it is certain which one is
        // the oldest.
        m_clock = m_clock + CTimeSpan(10);
        ASSERT_EQ(Put(std::string("http://") + host + "/f", Answer(), body), 101);
    }
    EXPECT_FALSE(fs::exists(m_folder + "a.example"));  // the whole host went
    EXPECT_TRUE(fs::exists(m_folder + "b.example/f"));
    EXPECT_TRUE(fs::exists(m_folder + "c.example/f"));
    EXPECT_EQ(m_cache->GetDiskTotal(), 800000);
    EXPECT_TRUE(Fetch("http://a.example/f").empty());

    // Touching makes an entry young again.
    m_clock = m_clock + CTimeSpan(10);
    // Touching sets b's last use to now, which leaves c as the oldest; the next store must delete
    // c and not b.
    CHttpHeader touch = Request("http://b.example/f");
    m_cache->TouchEntry(touch);
    EXPECT_EQ(touch.m_cacheTime, m_clock);
    m_clock = m_clock + CTimeSpan(10);
    ASSERT_EQ(Put("http://d.example/f", Answer(), body), 101);
    EXPECT_TRUE(fs::exists(m_folder + "b.example/f"));
    EXPECT_FALSE(fs::exists(m_folder + "c.example"));
    EXPECT_EQ(m_cache->GetDiskTotal(), 800000);
}

TEST_F(HttpCacheTest, FilesAreNamedAfterHostAndPath) {
    struct Case {
        std::string url, file;
    };
    // A path that ends in a slash gets the fixed root file name, dot segments are resolved, and
    // characters such as ':' and '*' become a percent sign with lower-case hex. Port 80 is
    // dropped, another port becomes part of the host's folder, and FTP answers have a tree of
    // their own.
    const Case cases[] = {
        {"http://example.com/", "example.com/!!!!!!!_root_file_!!!!!!!.html"},
        {"http://example.com/dir/", "example.com/dir/!!!!!!!_root_file_!!!!!!!.html"},
        {"http://example.com/a:b*c<d>.html", "example.com/a%3ab%2ac%3cd%3e.html"},
        {"http://example.com/caf\xe9.html", "example.com/caf%ffffffe9.html"},
        {"http://example.com/x/\x7fy", "example.com/x/\x7fy"},
        {"http://example.com/a/b/../c.html", "example.com/a/c.html"},
        {"http://example.com/a/./d.html", "example.com/a/d.html"},
        {"ftp://example.com/pub/f.txt", "FTP/example.com/pub/f.txt"},
        {"http://example.com:8080/x.html", "example.com%3a8080/x.html"},
        {"http://example.com:80/y.html", "example.com/y.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_EQ(Put(c.url, Answer(), "body"), 101);
        EXPECT_EQ(ReadAll(m_folder + c.file), "body");
        EXPECT_FALSE(Fetch(c.url).empty());
    }
    // The port is part of the key: the same path on another port is another entry.
    EXPECT_TRUE(Fetch("http://example.com:8081/x.html").empty());
    EXPECT_TRUE(Fetch("http://example.com/x.html").empty());
}

TEST_F(HttpCacheTest, NoPathLeavesTheCacheFolder) {
    // Stands outside the cache folder with known text, so a path that got out would show as a
    // changed or missing file.
    WriteAll(m_root.Path() + "/victim", "precious");
    // Each on a host of its own: "/.." and "/%2e%2e/..." share a folder name on disk.
    const char* paths[] = {
        "/../../victim",   "/..",          "/%2e%2e/victim",  "/a/..\\..\\..\\victim",
        "/..\\..\\victim", "/./../victim", "/a/../../victim",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        std::string url = "http://example.com" + std::string(path);
        EXPECT_EQ(Put(url, Answer(), "evil"), 101);
        std::string served = Fetch(url);
        EXPECT_TRUE(served.ends_with("\r\n\r\nevil")) << served;
        // Clear empties the index but leaves files behind, so the folder is removed too and the
        // next path starts with an empty disk.
        m_cache->Clear();
        fs::remove_all(m_folder);
    }
    // Once more all together, to look at where they went.
    for (size_t i = 0; i < std::size(paths); ++i)
        Put(Format("http://h%zu.example%s", i, paths[i]), Answer(), Body(1000));
    EXPECT_EQ(ReadAll(m_root.Path() + "/victim"), "precious");
    for (const std::string& file : FilesUnderRoot())
        if (file != "victim") {
            // Every file must lie below the folder of one of the hosts h0 to h6, which the shared
            // prefix shows.
            EXPECT_EQ(file.rfind("Brackenfold/HTTP Cache/h", 0), 0u) << file;
        }
    // Trimming and clearing delete inside the folder only.
    m_cap = 5000;
    m_clock = m_clock + CTimeSpan(10);
    // The seven answers hold 7000 bytes. This newer one replaces h0's 1000 bytes with 100, which
    // makes 6100, and trimming to 5000 removes two older entries of 1000 each, leaving 4100. The
    // Date in 2031 lets it replace the stored answer.
    ASSERT_EQ(Put("http://h0.example/../../victim", Answer("Date: Wed, 01 Jan 2031 00:00:00 GMT\r\n"),
                  Body(100), 2),
              101);
    EXPECT_EQ(m_cache->GetDiskTotal(), 4100);
    EXPECT_EQ(ReadAll(m_root.Path() + "/victim"), "precious");
    m_cache->ClearAndReport();
    EXPECT_EQ(ReadAll(m_root.Path() + "/victim"), "precious");
    // Clearing deletes the contents and keeps the folder itself, so the cache can go on storing.
    EXPECT_TRUE(fs::is_directory(m_folder));
    EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST_F(HttpCacheTest, RestartKeepsTheCache) {
    ASSERT_EQ(Put("http://example.com/a.html", Answer(kModified), "alpha"), 101);
    ASSERT_EQ(Put("ftp://example.com/pub/b.txt", Answer(), "beta"), 101);
    ASSERT_EQ(Put("http://other.example:8080/c", Answer(), "gamma"), 101);
    CHttpHeader filling = Request("http://example.com/filling", 5);
    // Offered but not finished, so it exists in memory alone when the cache goes down.
    ASSERT_EQ(Offer(filling, Answer(), "not yet"), 0);
    std::string served = Fetch("http://example.com/a.html");
    Restart();
    EXPECT_TRUE(fs::exists(m_folder + "Brackenfold.HTTP"));
    EXPECT_EQ(Fetch("http://example.com/a.html"), served);
    EXPECT_TRUE(Fetch("ftp://example.com/pub/b.txt").ends_with("\r\n\r\nbeta"));
    EXPECT_FALSE(Fetch("http://other.example:8080/c").empty());
    EXPECT_EQ(m_cache->GetEntryCount(), 3u);  // the answer still in memory was not written
    // The three bodies: 5 for alpha, 4 for beta and 5 for gamma.
    EXPECT_EQ(m_cache->GetDiskTotal(), 14);
    // Loading is not a change, so a freshly started cache has nothing to store.
    EXPECT_FALSE(m_cache->IsDirty());
}

TEST_F(HttpCacheTest, UnreadableIndexFallsBackToItsBackup) {
    ASSERT_EQ(Put("http://example.com/a", Answer(), "alpha"), 101);
    ASSERT_TRUE(m_cache->StoreIndex());
    ASSERT_EQ(Put("http://example.com/b", Answer(), "beta"), 101);
    // The second store turns the first index, which knows just the first answer, into the backup.
    ASSERT_TRUE(m_cache->StoreIndex());
    // Three bytes are too few even for the first field. The cache has no unstored change at this
    // point, so the restart does not write a good index over them.
    WriteAll(m_folder + "Brackenfold.HTTP", "\x01\x00\x00");
    Restart();
    EXPECT_FALSE(Fetch("http://example.com/a").empty());
    // The second answer was in the damaged index alone, so it is lost although its file is still
    // on disk.
    EXPECT_TRUE(Fetch("http://example.com/b").empty());
}

TEST_F(HttpCacheTest, IndexImageIsTheArchiveLayout) {
    ASSERT_EQ(Put("http://example.com/a", Answer(kModified + "Cookie: k=v\r\n"), "alpha"), 101);
    ASSERT_TRUE(m_cache->StoreIndex());
    // The file is compared byte for byte, so a change in the order, width or version of a field
    // fails here before it makes existing index files unreadable.
    EXPECT_TRUE(ImageIs(ReadAll(m_folder + "Brackenfold.HTTP"),
                        "01000000 00000000 05000000"  // version, bytes in memory, bytes on disk
                        "0100 ffff 0100 1300"         // one host, its class's first appearance
                        "43 48 74 74 70 48 6f 73 74 43 61 63 68 65 45 6e 74 72 79"
                        "01000000 0b 6578616d706c652e636f6d 00"  // version, host, no address
                        "00000000 05000000"                      // bytes in memory, on disk
                        "0100 ffff 0100 0f00"                    // one entry, its class
                        "43 48 74 74 70 43 61 63 68 65 45 6e 74 72 79"
                        "08000000 02 2f61"                         // version, path
                        "f0e25365 8087ec65 8087ec65"               // modified, stored, last read
                        "00000000 05000000 09 746578742f68746d6c"  // bytes on disk, type
                        "c8000000 00 03 6b3d76"                    // status, no location, cookie
                        "00000000 7079ec65 00000000 00000000"));   // no expiry, no-cache, ftp
}

TEST_F(HttpCacheTest, OlderEntryVersionsLoadWithDefaults) {
    // Each later version only adds fields, and the image writes just those its version has. What
    // is missing gets a default: an entry of version 1 loads with status 200, empty location and
    // cookie, and no expiry.
    for (int32_t version = 1; version <= 8; ++version) {
        SCOPED_TRACE(version);
        ImageWriter image;
        image << version << std::string_view("/old.html") << CTime(kLastModified) << CTime(1600000000);
        if (version >= 3) image << CTime(1600000100);
        image << int32_t{0} << uint32_t{5} << std::string_view("text/plain");
        if (version >= 2) image << int32_t{404};
        if (version >= 4) image << std::string_view("http://x/");
        if (version >= 5) image << std::string_view("c=1");
        if (version >= 6) image << int32_t{1} << CTime(1900000000);
        if (version >= 7) image << int32_t{1};
        if (version >= 8) image << int32_t{1};
        CHttpCacheEntry entry;
        ASSERT_TRUE(LoadImage(entry, image.Bytes()));
        EXPECT_EQ(entry.m_urlKey, "/old.html");
        EXPECT_EQ(entry.m_diskSize, 5u);
        // Any entry read from an index counts as being on disk, since unfinished answers are not
        // written to it.
        EXPECT_EQ(entry.m_onDisk, 1);
        EXPECT_EQ(entry.m_status, version >= 2 ? 404 : 200);
        EXPECT_EQ(entry.m_location, version >= 4 ? "http://x/" : "");
        EXPECT_EQ(entry.m_cookie, version >= 5 ? "c=1" : "");
        EXPECT_EQ(entry.m_hasExpires, version >= 6 ? 1 : 0);
        EXPECT_EQ(entry.m_noCache, version >= 7 ? 1 : 0);
        EXPECT_EQ(entry.m_ftp, version >= 8 ? 1 : 0);
        // Versions 1 and 2 hold no last access time, so nothing is asked of it for them.
        if (version >= 3) {
            EXPECT_EQ(entry.m_lastAccess, CTime(1600000100));
        }
    }
}

TEST_F(HttpCacheTest, IndexOfVersionOneEntriesIsServed) {
    // The cache made by SetUp must go first, so that it neither holds the folder's state nor
    // writes its own index over the one built here.
    m_cache.reset();
    ImageWriter image;
    image << int32_t{1} << int32_t{0} << uint32_t{5};
    // Two hosts follow: one with a single entry, and one that the load must leave out.
    image.Archive().WriteCount(2);
    image.Archive().WriteClass(RUNTIME_CLASS(CHttpHostCacheEntry));
    image << int32_t{1} << std::string_view("example.com") << std::string_view("192.0.2.7") << int32_t{0}
          << uint32_t{5};
    image.Archive().WriteCount(1);
    image.Archive().WriteClass(RUNTIME_CLASS(CHttpCacheEntry));
    image << int32_t{1} << std::string_view("/old.html") << http::ToGmtFields(CTime(kLastModified))
          << CTime(1600000000) << int32_t{0} << uint32_t{5} << std::string_view("text/plain");
    // A host that would name a folder outside the cache folder is left out.
    image.Archive().WriteClass(RUNTIME_CLASS(CHttpHostCacheEntry));
    image << int32_t{1} << std::string_view("..") << std::string_view("") << int32_t{0} << uint32_t{5};
    image.Archive().WriteCount(0);
    WriteAll(m_folder + "Brackenfold.HTTP", image.Bytes());
    // The index promises five bytes for this entry; without the file the lookup would drop it.
    WriteAll(m_folder + "example.com/old.html", "hello");
    Open();
    CHttpHeader request = Request("http://example.com/old.html");
    EXPECT_EQ(Fetch(request), Header("text/plain", 5) + "hello");
    // The address stands in the host's record and not in the entry, and is handed to the request
    // when the entry is served.
    EXPECT_EQ(request.m_serverAddress, "192.0.2.7");
    EXPECT_EQ(m_cache->GetEntryCount(), 1u);
}

TEST_F(HttpCacheTest, EntryWhoseFileIsGoneIsDropped) {
    ASSERT_EQ(Put("http://example.com/gone", Answer(), "body"), 101);
    // Deleted behind the cache's back, so the index still lists the entry until the next lookup.
    fs::remove(m_folder + "example.com/gone");
    int current = -1;
    CHttpHeader lookup = Request("http://example.com/gone");
    // Even a lookup without a buffer checks the disk. The miss removes the entry and takes its
    // bytes off the total.
    EXPECT_EQ(m_cache->ServeRequest(lookup, 0, nullptr, current), 0);
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
    EXPECT_EQ(m_cache->GetDiskTotal(), 0);
}

TEST_F(HttpCacheTest, PeriodicStoreWaitsForChangeTimeAndNoClients) {
    struct Case {
        const char* name;
        bool change;
        int seconds;
        int32_t clients;
        bool stored;
    };
    // The wait must be longer than 300 seconds, so 300 is too soon and 301 is due. A single listed
    // client is not tested, just two, and those hold the store back.
    const Case cases[] = {
        {"due", true, 301, 0, true},
        {"unchanged", false, 301, 0, false},
        {"too soon", true, 300, 0, false},
        {"clients listed", true, 301, 2, false},
    };
    uint32_t transfer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the dirty flag left by the case before, so that a change seen below comes from
        // this case alone.
        ASSERT_TRUE(m_cache->StoreIndex());
        if (c.change) {
            ASSERT_EQ(Put(Format("http://example.com/%u", transfer), Answer(), "x", transfer), 101);
        }
        ++transfer;
        m_clock = m_clock + CTimeSpan(c.seconds);
        m_clients = c.clients;
        m_cache->SaveIfDue();
        // The index stays dirty exactly when there was a change and it was not stored; without a
        // change there is nothing to lose.
        EXPECT_EQ(m_cache->IsDirty(), c.change && !c.stored);
    }
}

TEST_F(HttpCacheTest, ClearEmptiesTheIndexAndClearAndReportTheFolder) {
    ASSERT_EQ(Put("http://example.com/a", Answer(), "alpha"), 101);
    m_cache->Clear();
    EXPECT_TRUE(Fetch("http://example.com/a").empty());
    // Clear forgets the entries but does not touch their files.
    EXPECT_TRUE(fs::exists(m_folder + "example.com/a"));
    ASSERT_EQ(Put("http://example.com/b", Answer(), "beta"), 101);
    // Empties the folder itself, so the first answer's file goes as well, although the index no
    // longer knew it.
    m_cache->ClearAndReport();
    EXPECT_TRUE(fs::is_empty(m_folder));
    EXPECT_EQ(m_cache->GetDiskTotal(), 0);
    // The restart shows that no index or backup was left from which the entries could come back.
    Restart();
    EXPECT_EQ(m_cache->GetEntryCount(), 0u);
}

TEST_F(HttpCacheTest, UrlNormalisation) {
    struct Case {
        const char* path;
        const char* key;
    };
    // A ".." takes away the segment before it, so "/a/b/c/../../d" becomes "/a/b/../d" and then
    // "/a/d". With no segment to take, as in "/../x", or at the very end, as in "/a/..", it stays
    // in the key.
    const Case cases[] = {
        {"/a/b/../c", "/a/c"},    {"/../x", "/../x"},         {"/a/../../x", "/../x"},
        {"/a/./b/./c", "/a/b/c"}, {"/a/b/c/../../d", "/a/d"}, {"/a/..", "/a/.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHttpCacheEntry::NormalizeUrl(c.path), c.key) << c.path;
}

}  // namespace
