// The site dialogs' reading of a typed site name, and the host no list may ban.
#include <gtest/gtest.h>

#include "admin/core/SiteNames.h"

using namespace trevallo;

TEST(SiteNames, NormaliseSiteName) {
    struct Case {
        const char* typed;
        const char* site;
    } cases[] = {
        {"www.example.com", "www.example.com"},
        {"http://www.example.com/path/page.html", "www.example.com"},
        {"HTTPS://Example.COM", "Example.COM"},  // only the scheme goes; the case stays
        {"ftp://a.b/c", "a.b"},
        {"example.com/x://y", "y"},  // the first "://" goes before any '/' counts
        {"http://", ""},
        {"/path", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseSiteName(c.typed), c.site) << c.typed;
}

TEST(SiteNames, TheMakersHostCannotBeBanned) {
    struct Case {
        const char* typed;
        bool refused;
    } cases[] = {
        {"brackenfold.invalid", true},
        {"BrackenFold.Invalid", true},
        {"www.brackenfold.invalid", true},
        {"http://support.brackenfold.invalid/help", true},
        {"*.brackenfold.invalid", true},
        {"brackenfold.invalid.", true},
        {"brackenfold.invalid:8080", true},
        {"user@brackenfold.invalid", true},
        {" brackenfold.invalid ", true},
        {"notbrackenfold.invalid", false},
        {"brackenfold.invalid.example.com", false},
        {"brackenfold.example", false},
        {"example.com/brackenfold.invalid", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesMakerInformationHost(c.typed), c.refused) << c.typed;
}
