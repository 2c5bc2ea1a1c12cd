// Archive images of records for tests: the image a record writes, a record read back from bytes,
// images written down as hex, and images built field by field (for inputs only: an expected image
// made by the archive code under test would change along with it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Archive.h"
#include "platform/MemFile.h"

inline std::string ImageOf(CObject& record) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    record.Serialize(ar);
    ar.Close();
    return file.Detach();
}

// True when the record read the image to its last byte.
inline bool LoadImage(CObject& record, std::string bytes) {
    CMemFile file(std::move(bytes));
    CArchive ar(&file, CArchive::load);
    record.Serialize(ar);
    char extra;
    return ar.Read(&extra, 1) == 0;
}

class ImageWriter {
  public:
    ImageWriter() : m_ar(&m_file, CArchive::store) {}
    template <class T>
    ImageWriter& operator<<(const T& value) {
        m_ar << value;
        return *this;
    }
    CArchive& Archive() { return m_ar; }
    std::string Bytes() {
        m_ar.Flush();
        return m_file.Bytes();
    }

  private:
    CMemFile m_file;
    CArchive m_ar;
};

// The bytes of hex pairs; anything else between the pairs (blanks, line breaks) is for the reader.
inline std::string Unhex(std::string_view hex) {
    std::string bytes, pair;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        pair += c;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

inline std::string Hex(std::string_view bytes) {
    std::string hex;
    char pair[4];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x ", static_cast<unsigned char>(c));
        hex += pair;
    }
    if (!hex.empty()) hex.pop_back();
    return hex;
}

// Passes when the image is the written-down bytes; otherwise names the first offset where they part
// and shows a few bytes of each side from there.
inline ::testing::AssertionResult ImageIs(std::string_view image, std::string_view hex) {
    std::string expected = Unhex(hex);
    if (image == expected) return ::testing::AssertionSuccess();
    size_t at =
        std::mismatch(image.begin(), image.end(), expected.begin(), expected.end()).first - image.begin();
    return ::testing::AssertionFailure()
           << "images part at offset " << at << " (sizes " << image.size() << " and " << expected.size()
           << ")\n  image:    " << Hex(image.substr(at, 16))
           << "\n  expected: " << Hex(std::string_view(expected).substr(at, 16));
}

// Passes when every image shorter than `image` is refused with an archive exception as a record of
// class T loads it: a cut image never yields a record.
template <class T>
::testing::AssertionResult EveryCutIsRefused(std::string_view image) {
    for (size_t n = 0; n < image.size(); ++n) {
        T record;
        try {
            LoadImage(record, std::string(image.substr(0, n)));
        } catch (const CArchiveException&) {
            continue;
        }
        return ::testing::AssertionFailure() << "the first " << n << " bytes loaded";
    }
    return ::testing::AssertionSuccess();
}
