// A content word list: the words and phrases of one text file, against which the content-filter
// rules test page titles and descriptions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The six content word lists, in the order the engine loads them, and their files in its data folder.
enum WordListKind : size_t {
    kSexWords,
    kDrugsWords,
    kCrimeWords,
    kExtremeWords,
    kHateSpeechWords,
    kSportsWords,
    kWordListCount
};
inline constexpr const char* kWordListFiles[kWordListCount] = {
    "SexWordList.txt",     "DrugsWordList.txt",      "CrimeWordList.txt",
    "ExtremeWordList.txt", "HateSpeechWordList.txt", "SportsWordList.txt",
};

class CWordList {
  public:
    // One word or phrase a line; empty lines and lines beginning with ';' are skipped. A missing
    // file gives an empty list.
    explicit CWordList(std::string fileName);

    // True when a word occurs in the text as a whole word: at the text's start or after a character
    // below 'A' (or above 127), and before the text's end, a blank, '"', ',', '.', ':' or ';'. Letter
    // case does not count.
    bool Matches(std::string_view text) const;
    // Digits, blanks, punctuation and bytes above 127 separate words: a text that begins after one
    // matches nothing its longer text does not.
    static bool SeparatesWords(char c);

    const std::string& GetFileName() const { return m_fileName; }
    const std::vector<std::string>& GetWords() const { return m_words; }

  private:
    std::string m_fileName;
    std::vector<std::string> m_words;  // lower case
};
