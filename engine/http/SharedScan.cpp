/*
 * Scans a page body once for several readers and keeps each result as a piece marked with its byte
 * range. Readers hand in the same body, though cut at other places, and their Progress says how
 * far each has got. Edit gives a reader the finished pieces and lets it scan on when it is the
 * furthest; Finish adds the end text. CSharedScans picks or makes the scan that fits a reader, and
 * takes its own lock before a scan's.
 */
#include "engine/http/SharedScan.h"

#include <algorithm>

#include "engine/rules/AdSites.h"

namespace {

// keep holds the view while its address is compared, so the address cannot pass to a newer view
// meanwhile.
const CAdSitesView* AdsOf(const ContentRule& rule, const ContentScanTools& tools,
                          std::shared_ptr<const CAdSitesView>& keep) {
    if (rule.ads && tools.ads) keep = tools.ads->View();
    return keep.get();
}

}  // namespace

// Members are set in the order the class declares them: m_pageHost copies the host before
// m_scanner moves it away, and m_headPassedAtStart needs the finished scanner.
CSharedScan::CSharedScan(const ContentRule& rule, const ContentScanTools& tools, std::string pageHost,
                         bool exempt)
    : m_rule(rule),
      m_tools(tools),
      m_pageHost(pageHost),
      m_exempt(exempt),
      m_scanner(rule, tools, std::move(pageHost), exempt),
      m_headPassedAtStart(m_scanner.HeadPassed()) {}

uint64_t CSharedScan::Join(const ContentRule& rule, const ContentScanTools& tools, std::string_view pageHost,
                           bool exempt) {
    // The database as this reader's answer began: a change since makes another scan.
    std::shared_ptr<const CAdSitesView> ads;
    if (!(rule == m_rule) || tools.ads != m_tools.ads || tools.words != m_tools.words ||
        pageHost != m_pageHost || exempt != m_exempt || AdsOf(rule, tools, ads) != m_scanner.AdsView())
        return 0;
    std::lock_guard lock(m_lock);
    // A reader needs the text from byte 0, so the first piece must still be there unless nothing
    // was scanned yet. m_joinable does not matter here.
    if (m_scanned != 0 && (m_pieces.empty() || m_pieces.front().from != 0)) return 0;
    m_readers.emplace_back(++m_lastReader, 0);
    return m_lastReader;
}

void CSharedScan::Leave(uint64_t reader) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_readers, [reader](const auto& r) { return r.first == reader; });
    DropGiven();
}

void CSharedScan::EndJoining() {
    std::lock_guard lock(m_lock);
    m_joinable = false;
    DropGiven();
}

// With pieces 0-1000 and 1000-3000, a reader that handed in 2500 bytes gets only the first; the
// second comes once it has handed in 3000.
void CSharedScan::GiveReady(std::string& out, Progress& progress) const {
    auto at = std::lower_bound(m_pieces.begin(), m_pieces.end(), progress.given,
                               [](const Piece& piece, size_t from) { return piece.from < from; });
    // A piece that reaches past what the reader handed in waits for its next piece.
    for (; at != m_pieces.end() && at->from == progress.given && at->to <= progress.taken; ++at) {
        out.append(at->text);
        progress.given = at->to;
        progress.blocked = at->blocked;
        progress.headPassed = at->headPassed;
        progress.counts = at->counts;
        if (progress.blocked) return;
    }
}

void CSharedScan::Scan(std::string_view text) {
    Piece piece;
    piece.from = m_scanned;
    piece.to = m_scanned + text.size();
    m_scanner.ScanPage(text, piece.text);
    piece.held = m_scanner.Held();
    piece.removed = m_scanner.Removed();
    piece.blocked = m_scanner.IsBlocked();
    piece.headPassed = m_scanner.HeadPassed();
    piece.counts = m_scanner.Counts();
    m_scanned = piece.to;
    m_pieces.push_back(std::move(piece));
}

void CSharedScan::Edit(uint64_t reader, std::string_view piece, std::string& out, Progress& progress) {
    std::lock_guard lock(m_lock);
    size_t from = progress.taken;
    progress.taken += piece.size();
    if (progress.blocked) return;
    GiveReady(out, progress);
    // The first reader here scans the rest of its piece for all.
    if (!progress.blocked && progress.given == m_scanned && m_scanned < progress.taken && m_scanned >= from) {
        Scan(piece.substr(m_scanned - from));
        GiveReady(out, progress);
    }
    for (auto& [id, given] : m_readers)
        if (id == reader) given = progress.given;
    DropGiven();
}

void CSharedScan::Finish(std::string& out, const Progress& progress) {
    std::lock_guard lock(m_lock);
    if (progress.blocked || progress.given == 0) return;
    // Looks for the piece that ends where this reader stands, because the scanner itself may
    // already be further on.
    auto last = std::lower_bound(m_pieces.begin(), m_pieces.end(), progress.given,
                                 [](const Piece& piece, size_t to) { return piece.to < to; });
    if (last == m_pieces.end() || last->to != progress.given) return;
    out.append(last->held);
    out.append(last->removed, ' ');
}

void CSharedScan::DropGiven() {
    // A reader still to come starts at the page's start.
    if (m_joinable) return;
    size_t slowest = m_scanned;
    for (const auto& [id, given] : m_readers)
        slowest = std::min(slowest, given);
    // The piece a reader's text ends with stays: its held text and blanks are that reader's end.
    while (!m_pieces.empty() && m_pieces.front().to < slowest)
        m_pieces.pop_front();
}

void CSharedScans::EndJoining() {
    std::lock_guard lock(m_lock);
    if (!m_joinable) return;
    m_joinable = false;
    for (const std::shared_ptr<CSharedScan>& scan : m_scans)
        scan->EndJoining();
}

std::pair<std::shared_ptr<CSharedScan>, uint64_t> CSharedScans::Join(const ContentRule& rule,
                                                                     const ContentScanTools& tools,
                                                                     const std::string& pageHost,
                                                                     bool exempt) {
    std::lock_guard lock(m_lock);
    for (const std::shared_ptr<CSharedScan>& scan : m_scans)
        if (uint64_t reader = scan->Join(rule, tools, pageHost, exempt)) return {scan, reader};
    auto scan = std::make_shared<CSharedScan>(rule, tools, pageHost, exempt);
    // A scan made after joining ended must be told so itself, or it would keep its pieces. Its
    // first reader can still join, as nothing is scanned.
    if (!m_joinable) scan->EndJoining();
    m_scans.push_back(scan);
    return {scan, scan->Join(rule, tools, pageHost, exempt)};
}
