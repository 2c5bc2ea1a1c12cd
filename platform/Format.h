// printf-style formatting into std::string, for the message and log formats the system fixes.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// ASCII case folding: what tolower and toupper do in the C locale (the engine sets no other),
// without a library call per byte.
inline char LowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// ASCII case-insensitive comparisons, as the platform's string compares used for names and headers.
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
std::string_view Trim(std::string_view s);
