#include "shared/records/WildcardMatch.h"

#include "platform/Format.h"

namespace {

class Matcher {
  public:
    explicit Matcher(bool ignoreCase) : m_ignoreCase(ignoreCase) {}

    bool Same(char a, char b) const {
        if (!m_ignoreCase) return a == b;
        return UpperChar(a) == UpperChar(b);
    }

    // The first position at or after `from` where `run` occurs in `text`, or npos.
    size_t Find(std::string_view text, size_t from, std::string_view run) const {
        for (size_t at = from; at + run.size() <= text.size(); ++at) {
            size_t n = 0;
            while (n < run.size() && Same(text[at + n], run[n]))
                ++n;
            if (n == run.size()) return at;
        }
        return std::string_view::npos;
    }

    bool Match(std::string_view pattern, std::string_view text) const {
        size_t p = 0, t = 0;
        while (p < pattern.size()) {
            char c = pattern[p];
            if (c == '*') {
                if (p + 1 == pattern.size()) return true;
                if (pattern[p + 1] == '*' || pattern[p + 1] == '?') return false;
                size_t runEnd = pattern.find_first_of("*?[\\", p + 1);
                if (runEnd == std::string_view::npos) runEnd = pattern.size();
                std::string_view run = pattern.substr(p + 1, runEnd - p - 1);
                // An empty run (a star before a set or an escape) is found where the text stands.
                size_t at = Find(text, t, run);
                if (at == std::string_view::npos) return false;
                t = at + run.size();
                p = runEnd;
                continue;
            }
            if (t == text.size()) return false;
            if (c == '?') {
                ++p, ++t;
            } else if (c == '[') {
                bool hit = false;
                for (++p; p < pattern.size() && pattern[p] != ']'; ++p) {
                    if (pattern[p] == '\\' && p + 1 < pattern.size()) ++p;
                    hit = hit || Same(pattern[p], text[t]);
                }
                if (!hit) return false;
                ++p, ++t;  // past the ']' (or the end of an unclosed set)
            } else {
                // A lone backslash at the end stands for itself.
                if (c == '\\' && p + 1 < pattern.size()) c = pattern[++p];
                if (!Same(c, text[t])) return false;
                ++p, ++t;
            }
        }
        return t == text.size();
    }

  private:
    bool m_ignoreCase;
};

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text, bool ignoreCase) {
    return Matcher(ignoreCase).Match(pattern, text);
}
