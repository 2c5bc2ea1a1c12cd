/*
 * Reads a word file once, at construction, into lower-case entries, then answers whole-word
 * queries by substring search plus a check of the characters on either side.
 */
#include "engine/rules/WordList.h"

#include <fstream>

#include "platform/Format.h"

namespace {

// Narrower than SeparatesWords: a digit or '!' may stand before a word, but right after it
// prevents the match.
bool EndsWord(char c) {
    return c == ' ' || c == '"' || c == ',' || c == '.' || c == ':' || c == ';';
}

}  // namespace

bool CWordList::SeparatesWords(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 'A' || byte > 127;
}

CWordList::CWordList(std::string fileName) : m_fileName(std::move(fileName)) {
    std::ifstream in(m_fileName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Lists written on other systems end their lines in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == ';') continue;
        m_words.push_back(ToLower(line));
    }
}

bool CWordList::Matches(std::string_view text) const {
    std::string lower = ToLower(text);
    for (const std::string& word : m_words) {
        // A rejected hit does not end the search: for "art" in "start art", position 2 fails on
        // the 't' before it, position 6 matches.
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            size_t after = at + word.size();
            bool endOk = after == lower.size() || EndsWord(lower[after]);
            bool startOk = at == 0 || SeparatesWords(lower[at - 1]);
            if (endOk && startOk) return true;
        }
    }
    return false;
}
