// The class library's archive: records write and read their images through it, byte for byte as
// the class library lays them out (little-endian fixed widths, length-prefixed strings, counts with
// an escape, objects tagged with their class). A malformed or truncated image throws
// CArchiveException; reading never runs past the end and never allocates what a count merely claims.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"
#include "platform/RuntimeClass.h"
#include "platform/Time.h"

class CFile;

class CArchiveException : public CException {
  public:
    enum Cause : int32_t {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    CArchiveException(int32_t cause, std::string fileName);

    std::string m_strFileName;
};

// A class whose schema carries this bit reads older schemas instead of refusing them.
constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000;

template <class T>
concept ArchiveNumber = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_floating_point_v<T>;

class CArchive {
  public:
    enum Mode { store = 0, load = 1 };
    static constexpr size_t kDefaultBufferSize = 4096;

    CArchive(CFile* file, Mode mode, size_t bufferSize = kDefaultBufferSize);
    // Flushes a storing archive that was not closed, unless an exception is leaving its scope; errors
    // are lost then, so call Close().
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CFile* GetFile() const { return m_file; }

    // Writes the buffer to the file (storing); the file itself stays open.
    void Flush();
    void Close();
    // Drops what is buffered.
    void Abort();

    // Fewer bytes than asked only at the end of the image.
    size_t Read(void* buffer, size_t count);
    // Exactly `count` bytes, or CArchiveException::endOfFile.
    void ReadExact(void* buffer, size_t count);
    void Write(const void* buffer, size_t count);

    template <ArchiveNumber T>
    CArchive& operator<<(T value) {
        static_assert(std::endian::native == std::endian::little);
        Write(&value, sizeof value);
        return *this;
    }
    template <ArchiveNumber T>
    CArchive& operator>>(T& value) {
        ReadExact(&value, sizeof value);
        return *this;
    }

    // A string: its length (one byte below 255; else 0xFF and 16 bits below 0xFFFE; else 0xFF,
    // 0xFFFF and 32 bits), then its bytes.
    CArchive& operator<<(std::string_view text);
    CArchive& operator<<(const char* text) { return *this << std::string_view(text); }
    CArchive& operator>>(std::string& text);

    // Counts of the class library's arrays: 16 bits, 0xFFFF escaping to 32.
    void WriteCount(uint32_t count);
    uint32_t ReadCount();
    // Counts that records write as signed 32-bit numbers; a negative one throws badIndex.
    uint32_t ReadSignedCount();

    // An object with its class, a reference to one already written, or the null tag.
    void WriteObject(const CObject* object);
    // A new object of the class the image names, derived from `requested` (any when null); null for
    // the null tag. A reference to an object read before throws badIndex: it is owned already. An
    // object whose values are out of range (IsValid) throws badIndex.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* requested);
    // Loads an object whose class the reader knows (an image embedded without a class tag) and
    // refuses it, as ReadObject does, when its values are out of range.
    void LoadObject(CObject& object);
    template <class T>
    std::unique_ptr<T> ReadObjectAs(const CRuntimeClass* requested) {
        std::unique_ptr<CObject> object = ReadObject(requested);
        if (object && !dynamic_cast<T*>(object.get())) Fail(CArchiveException::badClass);
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }

    void WriteClass(const CRuntimeClass* cls);
    // The class of the next tag, or null with *objectTag set when the tag refers to an object.
    const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, uint32_t* schema = nullptr,
                                   uint32_t* objectTag = nullptr);
    // The schema that the image gave the class of the object being read.
    uint32_t GetObjectSchema() const { return m_objectSchema; }

    // The images of the class library's string and object arrays: a count, then each element.
    void WriteStringArray(const std::vector<std::string>& items);
    void ReadStringArray(std::vector<std::string>& items);
    // The string lists records write themselves: a signed 32-bit count, then each string.
    void WriteEmbeddedStringArray(const std::vector<std::string>& items);
    void ReadEmbeddedStringArray(std::vector<std::string>& items);
    template <class T>
    void WriteObjectArray(const std::vector<std::unique_ptr<T>>& items) {
        WriteCount(static_cast<uint32_t>(items.size()));
        for (const auto& item : items)
            WriteObject(item.get());
    }
    // Every element must be an object: the records' lists never hold a null, and their users rely on
    // that, so a null tag throws badIndex.
    template <class T>
    void ReadObjectArray(std::vector<std::unique_ptr<T>>& items, const CRuntimeClass* requested) {
        items.clear();
        for (uint32_t n = ReadCount(); n > 0; --n) {
            std::unique_ptr<T> item = ReadObjectAs<T>(requested);
            if (!item) Fail(CArchiveException::badIndex);
            items.push_back(std::move(item));
        }
    }
    // The records' own list image: a signed 32-bit count, then each element's image without a
    // class tag, each loaded as LoadObject does.
    template <class T>
    void WriteEmbeddedArray(const std::vector<std::unique_ptr<T>>& items) {
        *this << static_cast<int32_t>(items.size());
        for (const auto& item : items)
            item->Serialize(*this);
    }
    template <class T>
    void ReadEmbeddedArray(std::vector<std::unique_ptr<T>>& items) {
        items.clear();
        for (uint32_t n = ReadSignedCount(); n > 0; --n) {
            auto item = std::make_unique<T>();
            LoadObject(*item);
            items.push_back(std::move(item));
        }
    }

    [[noreturn]] void Fail(int32_t cause) const;

  private:
    void FillBuffer();
    void StoreClassTag(const CRuntimeClass* cls);
    void WriteTag(uint32_t index, bool isClass);
    uint32_t NextMapIndex();
    void MustLoad() const;
    void MustStore() const;

    CFile* m_file;
    Mode m_mode;
    size_t m_bufferSize;
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;  // loading: unread bytes lie in [m_begin, m_end); storing: m_end bytes wait
    size_t m_end = 0;
    bool m_closed = false;
    int m_uncaught = std::uncaught_exceptions();

    uint32_t m_mapCount = 1;  // index 0 is the null object
    std::unordered_map<const void*, uint32_t> m_storeMap;
    // What each index read so far names: a class, or null for the null object and for objects (which
    // are never handed out twice, so only their place in the numbering matters).
    std::vector<const CRuntimeClass*> m_loadArray{nullptr};
    std::unordered_map<const CRuntimeClass*, uint32_t> m_schemaMap;
    uint32_t m_objectSchema = 0xFFFFFFFF;
    int m_depth = 0;
};

// Times travel as 32-bit seconds since 1970.
inline CArchive& operator<<(CArchive& ar, const CTime& time) {
    return ar << static_cast<uint32_t>(time.GetTime());
}
inline CArchive& operator>>(CArchive& ar, CTime& time) {
    uint32_t seconds;
    ar >> seconds;
    time = CTime(seconds);
    return ar;
}
