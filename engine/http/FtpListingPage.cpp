/*
 * Builds the HTML page of an FTP folder and works out the icon, type and date values for its
 * files. BuildListingPage escapes the folder, greeting and entry texts, makes each entry a row
 * through Details and Row, and joins the rows inside a PRE block, where the blanks Details pads
 * with keep the columns in line. The functions keep no state between calls.
 */
#include "engine/http/FtpListingPage.h"

#include <ctime>

#include "engine/ftpwire/FtpUrl.h"
#include "engine/http/OwnPageInput.h"
#include "engine/rules/EngineStrings.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace ftpgate {

namespace {

// Only the last dot counts: "a.tar.GZ" gives "gz". A name without a dot, or ending in one, gives
// an empty string.
std::string LowerExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : ToLower(name.substr(dot + 1));
}

// A greeting line loses its code and the blank or '-' behind it.
std::string_view WelcomeText(std::string_view line) {
    // "220-Hello" becomes "Hello". The size test comes first because line[3] is read; a bare "220"
    // stays whole.
    bool coded = line.size() > 3 &&
                 line.substr(0, 3).find_first_not_of("0123456789") == std::string_view::npos &&
                 (line[3] == ' ' || line[3] == '-');
    return coded ? line.substr(4) : line;
}

// A year of 0 stands for a time without one and is left out: "03-07 14:05" instead of "2021-03-07
// 14:05".
std::string DateText(const ftp::ListTime& time) {
    if (time.year == 0) return Format("%02d-%02d %02d:%02d", time.month, time.day, time.hour, time.minute);
    return Format("%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour, time.minute);
}

// Without a place for the icons the row has none.
std::string Row(const std::string& href, const std::string& iconBase, const std::string& icon,
                const std::string& name, const std::string& details) {
    // Nothing is escaped here: href, name and details must arrive ready for HTML.
    std::string image = iconBase.empty() ? std::string()
                                         : Format("<IMG BORDER=0 ALIGN=absbottom SRC=\"%s%s\"> ",
                                                  iconBase.c_str(), icon.c_str());
    return Format("<A HREF=\"%s\">%s<B>%s</B></A>%s", href.c_str(), image.c_str(), name.c_str(),
                  details.c_str());
}

std::string Details(const ftp::ListEntry& entry) {
    // Columns are counted in the name's bytes as the server sent it, before escaping.
    int nameLength = static_cast<int>(entry.name.size());
    // The size column ends at 30 for names up to 29 bytes: 12 bytes take 8 blanks and a width of
    // 10, 25 bytes take 1 blank and a width of 4. Longer names, or sizes wider than what is left,
    // push the rest of the row to the right.
    int pad = std::max(20 - nameLength, 1);
    int sizeWidth = nameLength >= 20 ? std::max(9 - (nameLength - 20), 0) : 10;
    // A folder or a negative size leaves the column blank but keeps its width.
    std::string size = entry.isFolder || entry.size < 0 ? std::string() : FormatGroupedNumber(entry.size);
    return Format("%*s%*s %20s %15s  %-10s %-10s", pad, "", sizeWidth, size.c_str(),
                  DateText(entry.time).c_str(), www::EscapeHtml(entry.permissions).c_str(),
                  www::EscapeHtml(entry.user).c_str(), www::EscapeHtml(entry.group).c_str());
}

}  // namespace

// A comma goes before a digit when the digits from there on are a multiple of three: in 1234567 at
// i = 1 (six left) and i = 4 (three left). The i > 0 test keeps 123456 from starting with one.
std::string FormatGroupedNumber(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string IconFor(const ftp::ListEntry& entry) {
    if (entry.isFolder) return "directory.gif";
    // Extensions here must be lower case, as the name's extension is lowered before the
    // comparison.
    static const struct {
        const char* extension;
        const char* icon;
    } kIcons[] = {
        {"jpg", "jpeg.gif"}, {"jpeg", "jpeg.gif"}, {"bmp", "jpeg.gif"},  {"gif", "jpeg.gif"},
        {"ani", "ani.gif"},  {"dll", "dll.gif"},   {"doc", "doc.gif"},   {"exe", "exe.gif"},
        {"htm", "html.gif"}, {"html", "html.gif"}, {"shtm", "html.gif"}, {"shtml", "html.gif"},
        {"mid", "mid.gif"},  {"txt", "txt.gif"},   {"text", "txt.gif"},  {"wav", "wav.gif"},
        {"wri", "wri.gif"},  {"xls", "xls.gif"},   {"zip", "zip.gif"},
    };
    std::string extension = LowerExtension(entry.name);
    for (const auto& icon : kIcons)
        if (extension == icon.extension) return icon.icon;
    return "default.gif";
}

// Knows fewer extensions than IconFor: a .bmp or .shtml file has its own icon there but goes out
// as application/octet-stream.
std::string ContentTypeFor(std::string_view name) {
    std::string extension = LowerExtension(name);
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "gif") return "image/gif";
    if (extension == "zip") return "application/zip";
    if (extension == "html" || extension == "htm") return "text/html";
    if (extension == "text" || extension == "txt") return "text/plain";
    return "application/octet-stream";
}

std::string HttpDateOfModifyTime(std::string_view text) {
    // With 14 digits made sure of, std::stoi below cannot throw. Text after them, such as a
    // fraction of a second, is ignored.
    if (text.size() < 14 || text.substr(0, 14).find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    auto number = [&](size_t at, size_t length) { return std::stoi(std::string(text.substr(at, length))); };
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so February 2024 is stored as 124 and 1.
    fields.tm_year = number(0, 4) - 1900;
    fields.tm_mon = number(4, 2) - 1;
    fields.tm_mday = number(6, 2);
    fields.tm_hour = number(8, 2);
    fields.tm_min = number(10, 2);
    fields.tm_sec = number(12, 2);
    if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 ||
        fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60)
        return {};
    // The fields are read as UTC, not local time. A day its month lacks passed the check above and
    // rolls over here: 20230231 becomes 3 March. The normalized fields also carry the weekday that
    // %a prints.
    time_t seconds = timegm(&fields);
    std::tm normal{};
    gmtime_r(&seconds, &normal);
    char out[64];
    strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &normal);
    return out;
}

std::string BuildListingPage(const Listing& listing) {
    std::string folder = www::EscapeHtml(listing.folder);
    std::string welcome;
    for (const std::string& line : listing.welcome) {
        if (!welcome.empty()) welcome += "\n<br>";
        welcome += www::EscapeHtml(WelcomeText(line));
    }
    // The rows link by relative names, so BASE decides which folder they are resolved against.
    std::string base =
        listing.baseUrl.empty() ? std::string() : "<BASE HREF=\"" + www::EscapeHtml(listing.baseUrl) + "\">";
    std::string page = Format(
        "<HTML><HEAD><TITLE>Directory of %s</TITLE>%s</HEAD><BODY BGCOLOR=white>\n"
        "<H2>Directory of %s</H2><PRE><HR>%s<HR></PRE>\n\n<PRE>\n",
        folder.c_str(), base.c_str(), folder.c_str(), welcome.c_str());
    std::vector<std::string> rows;
    // The root has no parent, so it gets no "../" row.
    if (listing.folder != "/")
        rows.push_back(Row("../", listing.iconBase, "parent.gif", "Parent Directory", ""));
    for (const ftp::ListEntry& entry : listing.entries) {
        // The link is made from the raw name and the shown text from the escaped one. The '/'
        // behind a folder makes the relative links of its own page resolve inside it.
        std::string href = ftp::PercentEncodePath(entry.name) + (entry.isFolder ? "/" : "");
        rows.push_back(
            Row(href, listing.iconBase, IconFor(entry), www::EscapeHtml(entry.name), Details(entry)));
    }
    // Outside the root the parent row is already there, so this text appears for an empty root
    // only.
    if (listing.entries.empty() && rows.empty()) page += "No files found";
    for (size_t i = 0; i < rows.size(); ++i)
        page += (i > 0 ? "\n<br>" : "") + rows[i];
    page +=
        Format("\n</PRE><HR>%s %s\n</BODY></HTML>\n", LoadString(IDS_APP_NAME).c_str(), EngineFileVersion());
    return page;
}

}  // namespace ftpgate
