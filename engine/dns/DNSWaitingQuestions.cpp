/*
 * Matches DNS answers to questions by a key built alike from both: Ask stores a question's key,
 * and Answers looks for the same key and removes it. Malformed messages give an empty key, which
 * is neither stored nor matched.
 */
#include "engine/dns/DNSWaitingQuestions.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kResponseBit = 0x80;
constexpr uint8_t kLabelTypeBits = 0xC0;
constexpr size_t kMaxName = 255;
constexpr size_t kTypeAndClass = 4;

uint8_t Byte(std::string_view message, size_t at) {
    return static_cast<uint8_t>(message[at]);
}

// Appends the name at `at` in lower case and moves past it; false when it is not a plain name (a
// question's names are never compressed).
bool TakeName(std::string_view message, size_t& at, std::string& key) {
    size_t length = 0;
    for (;;) {
        if (at >= message.size()) return false;
        uint8_t label = Byte(message, at);
        // The top two bits mark compression pointers and other label types, so a plain label holds
        // at most 63 bytes.
        if ((label & kLabelTypeBits) != 0) return false;
        // Counts the length byte as well: "www" adds 4, and the closing zero label adds 1.
        length += label + 1u;
        if (length > kMaxName || at + 1 + label > message.size()) return false;
        key.push_back(static_cast<char>(label));
        for (size_t i = at + 1; i < at + 1 + label; ++i) {
            char c = message[i];
            key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        at += 1 + label;
        if (label == 0) return true;
    }
}
}  // namespace

std::string CDNSWaitingQuestions::KeyOf(std::string_view message, bool answer) {
    if (message.size() < kHeaderSize) return {};
    if (((Byte(message, 2) & kResponseBit) != 0) != answer) return {};
    // The count is big-endian: bytes 0 and 1 give 0 * 256 + 1 = 1 question.
    size_t questions = Byte(message, 4) * 256u + Byte(message, 5);
    std::string key(message.substr(0, 2));
    key.append(message.substr(4, 2));
    size_t at = kHeaderSize;
    for (size_t i = 0; i < questions; ++i) {
        if (!TakeName(message, at, key) || at + kTypeAndClass > message.size()) return {};
        key.append(message.substr(at, kTypeAndClass));
        at += kTypeAndClass;
    }
    return key;
}

bool CDNSWaitingQuestions::Ask(std::string_view query) {
    std::string key = KeyOf(query, false);
    if (key.empty()) return false;
    if (m_waiting.size() >= kMaxWaiting) m_waiting.pop_front();
    m_waiting.push_back(std::move(key));
    return true;
}

bool CDNSWaitingQuestions::Answers(std::string_view answer) {
    std::string key = KeyOf(answer, true);
    auto found = key.empty() ? m_waiting.end() : std::find(m_waiting.begin(), m_waiting.end(), key);
    if (found == m_waiting.end()) return false;
    // Removed so that a repeated answer finds nothing; the same question asked twice has two
    // entries, and one goes per answer.
    m_waiting.erase(found);
    return true;
}
