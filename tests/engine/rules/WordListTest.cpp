/*
 * Checks a word list end to end: each test writes a list file, loads it through the constructor,
 * then compares the parsed words or the match results with expected values.
 */
#include "engine/rules/WordList.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform/TempRoot.h"

namespace {

class WordListTest : public ::testing::Test {
  protected:
    CWordList Write(const std::string& content) {
        std::string path = m_root.Path() + "/SexWordList.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the list reads it; binary mode keeps each \r\n as written.
        std::ofstream(path, std::ios::binary) << content;
        return CWordList(path);
    }

    TempRoot m_root;
};

TEST_F(WordListTest, FileFormat) {
    // Mixes \r\n, a bare \n and a last line without an ending; comments and the blank line yield
    // no entry, and "Sex" comes back as "sex".
    CWordList list = Write("; comment\r\n\r\nSex\r\nadult site\r\n;not a word\nlast");
    EXPECT_EQ(list.GetWords(), (std::vector<std::string>{"sex", "adult site", "last"}));
    EXPECT_TRUE(CWordList(m_root.Path() + "/missing.txt").GetWords().empty());
    EXPECT_FALSE(CWordList(m_root.Path() + "/missing.txt").Matches("anything"));
}

TEST_F(WordListTest, Matches) {
    CWordList list = Write("sex\r\nAdult Site\r\n");
    struct {
        const char* text;
        bool match;
    } cases[] = {
        {"sex", true},
        {"sex, drugs", true},
        {"SEX.", true},
        {"about \"sex\"", true},
        {"free sex:", true},
        {"sex;", true},
        {"1sex", true},     // a digit before separates
        {"\xe9sex", true},  // so does a byte above 127
        {"sussex", false},  // a letter before does not
        {"sex1", false},    // a digit after does not end the word
        {"sexy", false},
        {"sex!", false},
        {"sussex and sex", true},  // a later occurrence counts
        {"an adult site here", true},
        {"an ADULT SITE", true},
        {"adult sites", false},
        {"", false},
    };
    // The streamed text names the failing row, since all rows share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(list.Matches(c.text), c.match) << c.text;
}

}  // namespace
