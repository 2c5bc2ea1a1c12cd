// Internet shortcuts read as the Favorites picker and dropped files read them, hostile ones too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "admin/core/ShortcutFiles.h"
#include "tests/platform/TempRoot.h"

using namespace trevallo;

namespace {

// Checks how one address is taken out of two text formats, and how a file's name decides which of
// them is used. ShortcutUrl works on bytes alone and gives nothing when no address is found;
// ReadShortcutFile adds the file handling and takes the shortcut's name from the file name.
// Broken, oversized and endless input has to end in a plain "nothing" or a shortened address.
constexpr ShortcutKind kUrl = ShortcutKind::kInternetShortcut;
constexpr ShortcutKind kDesktop = ShortcutKind::kDesktopLink;

// The two formats follow different rules. An Internet shortcut ignores case and blanks around
// names, and its section may come in several pieces. A desktop link needs its names exactly as
// written and Type=Link in the same group, before or after the address.
TEST(ShortcutFiles, AddressOfAShortcutAsWrittenAndAsNot) {
    struct Case {
        const char* what;
        ShortcutKind kind;
        std::string bytes;
        // Empty means that no address was found; an address with no text counts as that too.
        std::optional<std::string> url;
    };
    const std::string longUrl = "http://example.com/" + std::string(5000, 'a');
    // Two-byte characters across the limit: the cut falls before the one it would split.
    std::string wide = "http://example.com/" + std::string(2027, 'a');
    // 19 + 2027 = 2046 bytes come before the first two-byte character. The limit falls inside that
    // character, so the cut goes back to 2046 and leaves no half character behind.
    for (int i = 0; i < 5; ++i)
        wide += "\xC3\xA9";
    const Case cases[] = {
        {"as browsers write it", kUrl, "[InternetShortcut]\r\nURL=http://example.com/\r\n",
         "http://example.com/"},
        {"names in any case, blanks around", kUrl, "[ internetshortcut ]\n  url = https://a.example/x \n",
         "https://a.example/x"},
        {"another section first", kUrl, "[Other]\nURL=http://wrong/\n[InternetShortcut]\nURL=http://right/\n",
         "http://right/"},
        {"a second section of the same name", kUrl,
         "[InternetShortcut]\nIconIndex=0\n[Other]\nURL=http://wrong/\n[InternetShortcut]\nURL=http://right/"
         "\n",
         "http://right/"},
        {"the first of two values", kUrl, "[InternetShortcut]\nURL=http://first/\nURL=http://second/\n",
         "http://first/"},
        {"the value in another section only", kUrl,
         "[Other]\nURL=http://wrong/\n[InternetShortcut]\nIconIndex=0\n", std::nullopt},
        {"no section", kUrl, "URL=http://nosection/\n", std::nullopt},
        {"empty file", kUrl, "", std::nullopt},
        {"an empty value", kUrl, "[InternetShortcut]\nURL=\n", std::nullopt},
        {"binary junk", kUrl, std::string("\0\xff[\x01]\n=\n\0\0URL", 12), std::nullopt},
        {"a NUL ends the value", kUrl, std::string("[InternetShortcut]\nURL=http://a/\0hidden\n", 41),
         "http://a/"},
        {"a NUL in the section's name", kUrl, std::string("[Internet\0Shortcut]\nURL=http://a/\n", 34),
         std::nullopt},
        {"a long value is cut", kUrl, "[InternetShortcut]\nURL=" + longUrl + "\n",
         longUrl.substr(0, kMaxShortcutUrl)},
        {"cut between characters", kUrl, "[InternetShortcut]\nURL=" + wide + "\n", wide.substr(0, 2046)},
        {"an unterminated section line", kUrl, "[InternetShortcut\nURL=http://x/\n", std::nullopt},
        {"a byte order mark", kUrl, "\xEF\xBB\xBF[InternetShortcut]\r\nURL=http://bom/\r\n", "http://bom/"},
        {"lines ended by CR alone", kUrl, "[InternetShortcut]\rURL=http://cr/\r", "http://cr/"},
        {"no line end at all", kUrl, "[InternetShortcut]\nURL=http://last/", "http://last/"},
        {"an equals sign in the value", kUrl, "[InternetShortcut]\nURL=http://q/?a=b&c=d\n",
         "http://q/?a=b&c=d"},
        {"a web link", kDesktop,
         "[Desktop Entry]\nVersion=1.0\nType=Link\nName=Example\nURL=https://ex.example/\n",
         "https://ex.example/"},
        {"its type named after the address", kDesktop,
         "[Desktop Entry]\nURL=https://ex.example/\nType=Link\n", "https://ex.example/"},
        {"an application, not a link", kDesktop,
         "[Desktop Entry]\nType=Application\nURL=https://ex.example/\n", std::nullopt},
        {"no type", kDesktop, "[Desktop Entry]\nURL=https://ex.example/\n", std::nullopt},
        {"names as written only", kDesktop, "[desktop entry]\ntype=Link\nurl=https://ex.example/\n",
         std::nullopt},
        {"a translated key is not the address", kDesktop,
         "[Desktop Entry]\nType=Link\nURL[de]=https://de.example/\nURL=https://ex.example/\n",
         "https://ex.example/"},
        {"the link's address in another group", kDesktop,
         "[Desktop Entry]\nType=Link\n[Desktop Action x]\nURL=https://wrong.example/\n", std::nullopt},
        {"escapes", kDesktop, "[Desktop Entry]\nType=Link\nURL=https://ex.example/a\\sb\\\\c\\q\n",
         "https://ex.example/a b\\c\\q"},
        {"a profile's section in a desktop file", kDesktop, "[InternetShortcut]\nType=Link\nURL=http://x/\n",
         std::nullopt},
        {"a desktop file read as a profile", kUrl, "[Desktop Entry]\nType=Link\nURL=http://x/\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortcutUrl(c.bytes, c.kind), c.url);
    }
}

// The extension picks the format in any case, and only the last one is cut off: "Two.dots.url" is
// named "Two.dots". A desktop link stored as .url is read by the wrong rules and gives nothing,
// and a file called just "url" has no extension.
TEST(ShortcutFiles, FilesByNameAndKind) {
    TempRoot root;
    const std::string link = "[Desktop Entry]\nType=Link\nURL=https://ex.example/\n";
    const std::string shortcut = "[InternetShortcut]\nURL=http://news.example/\n";
    // In "Far.url" 1 << 20 filler bytes push the address past the first 1048576 bytes, and finding
    // nothing there shows that reading stops before it.
    struct Case {
        const char* file;
        std::string bytes;
        std::optional<std::string> name;  // none: no shortcut read
    } cases[] = {
        {"News Site.url", shortcut, "News Site"},
        {"Shouting.URL", shortcut, "Shouting"},
        {"Two.dots.url", shortcut, "Two.dots"},
        {"Example.desktop", link, "Example"},
        {"Mixed.DeskTop", link, "Mixed"},
        {"Wrong kind.url", link, std::nullopt},
        {"notes.txt", shortcut, std::nullopt},
        {"url", shortcut, std::nullopt},
        {"Far.url", "[InternetShortcut]\n" + std::string(1 << 20, '#') + "\nURL=http://far/\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = root.Path() + "/" + c.file;
        Spit(path, c.bytes);
        std::optional<Shortcut> read = ReadShortcutFile(path);
        // Once both sides agree, a shortcut that was read also has an expected name, so *c.name
        // below is never taken from an empty optional.
        ASSERT_EQ(read.has_value(), c.name.has_value());
        if (!read) continue;
        EXPECT_EQ(read->name, *c.name);
        // The expected address follows from which of the two contents was written, so the table
        // need not repeat it.
        EXPECT_EQ(read->url, c.bytes == link ? "https://ex.example/" : "http://news.example/");
    }
    EXPECT_EQ(ReadShortcutFile(root.Path() + "/missing.url"), std::nullopt);
    // Not plain files: read as nothing, and never waited on.
    std::filesystem::create_directory(root.Path() + "/Folder.url");
    EXPECT_EQ(ReadShortcutFile(root.Path() + "/Folder.url"), std::nullopt);
    // Opening a pipe to read normally waits for a writer, and none ever comes here, so a careless
    // open would hang the test.
    ASSERT_EQ(mkfifo((root.Path() + "/Pipe.url").c_str(), 0600), 0);
    EXPECT_EQ(ReadShortcutFile(root.Path() + "/Pipe.url"), std::nullopt);
    // The link itself looks harmless; its target is a device that never ends. The check therefore
    // has to look at what the link leads to, not at its name.
    std::filesystem::create_symlink("/dev/zero", root.Path() + "/Zero.desktop");
    EXPECT_EQ(ReadShortcutFile(root.Path() + "/Zero.desktop"), std::nullopt);
}

}  // namespace
