/*
 * Tests typed reading and writing of registry values through CRegistrySection, comparing what the
 * section returns with what the registry functions find stored at the same path. A read can also
 * write: a missing value is stored with the default it was asked for. The tests go on to values
 * stored under the other type, the length limit on texts and the scrambled form of passwords.
 */
#include "shared/records/RegistrySection.h"

#include <gtest/gtest.h>

#include "shared/records/PasswordScrambler.h"
#include "tests/platform/TempRoot.h"

namespace {

constexpr const char* kPath = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\HTTP\\Setup";

}  // namespace

TEST(RegistrySection, MissingValuesAreWrittenWithTheirDefault) {
    TempRoot temp;
    CRegistrySection section(Hive::Users, kPath);
    EXPECT_EQ(section.GetInt("Port", 80), 80);
    EXPECT_EQ(registry::GetDword(Hive::Users, kPath, "Port"), 80u);
    EXPECT_EQ(section.GetInt("Port", 8080), 80);  // stored now: the default no longer matters
    EXPECT_EQ(section.GetText("AcceptIP", "10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(registry::GetString(Hive::Users, kPath, "AcceptIP"), "10.0.0.1");
    EXPECT_EQ(section.GetInt("Negative", -5), -5);
    EXPECT_EQ(section.GetInt("Negative", 0), -5);

    section.SetInt("Port", 3128);
    // An empty text counts as a stored value, so the read below gives it back and not the default.
    section.SetText("AcceptIP", "");
    EXPECT_EQ(section.GetInt("Port", 80), 3128);
    EXPECT_EQ(section.GetText("AcceptIP", "x"), "");
}

// Reading converts but never writes here: "8080" gives 8080, "eighty" falls back to the default 7,
// and the four bytes 0a 00 00 00 give 10 or "10".
TEST(RegistrySection, AValueOfTheOtherTypeIsReadNotReplaced) {
    TempRoot temp;
    CRegistrySection section(Hive::Users, kPath);
    struct Case {
        const char* name;
        RegType type;
        std::string data;
        int32_t asInt;
        std::string asText;
    } cases[] = {
        {"number stored as text", RegType::String, "8080", 8080, "8080"},
        {"word stored as text", RegType::String, "eighty", 7, "eighty"},
        {"address stored as number", RegType::Dword, std::string("\x0a\0\0\0", 4), 10, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry::SetValue(Hive::Users, kPath, c.name, c.type, c.data);
        EXPECT_EQ(section.GetInt(c.name, 7), c.asInt);
        EXPECT_EQ(section.GetText(c.name, "default"), c.asText);
        // The stored bytes must be the same after both reads; a default written over them would
        // lose the user's value.
        EXPECT_EQ(registry::GetValue(Hive::Users, kPath, c.name)->data, c.data);
    }
}

TEST(RegistrySection, LongTextsAreCutAndPasswordsStoredScrambled) {
    TempRoot temp;
    CRegistrySection section(Hive::CurrentUser, "Software\\Quobrel Software\\ZRNMonitor\\Setup");
    section.SetText("Long", std::string(3000, 'l'));
    // Of 3000 characters 2047 come back.
    EXPECT_EQ(section.GetText("Long", ""), std::string(2047, 'l'));

    // A missing password is stored as well, as an empty text that is not scrambled.
    EXPECT_EQ(section.GetPassword("Password", "MaplecrestOtters"), "");
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, section.GetPath(), "Password"), "");
    section.SetPassword("Password", "MaplecrestOtters", "s3cret");
    std::string stored = *registry::GetString(Hive::CurrentUser, section.GetPath(), "Password");
    EXPECT_EQ(stored, ScramblePassword("MaplecrestOtters", "s3cret"));
    EXPECT_EQ(section.GetPassword("Password", "MaplecrestOtters"), "s3cret");
}
