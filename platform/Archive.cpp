/*
 * Stores and loads integers, strings and objects as a compact tagged stream over a CFile, through
 * one buffer. When storing, m_end counts the bytes waiting to be written; when loading, m_begin to
 * m_end is the part not yet read. Classes and objects share one run of numbers, given out as each
 * is first met, and a later mention is written as its number alone. The reader must therefore
 * count in exactly the writer's order, or later numbers point to the wrong entry. Errors leave as
 * CArchiveException.
 */
#include "platform/Archive.h"

#include <algorithm>

#include "platform/File.h"
#include "platform/Format.h"

namespace {

// A 16-bit tag opens each object: 0 is a null pointer, 0xFFFF a class described in full, another
// value with the top bit set a class already numbered, and a lower value an object's number.
// 0x7FFF announces a 32-bit tag instead.
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint32_t kBigClassTag = 0x80000000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
// Keeps numbers well below the top bit, which marks classes in the 32-bit tag.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
constexpr size_t kMaxClassName = 63;
// Records nest a few levels at most; a deeper image is hostile and must not exhaust the stack.
constexpr int kMaxObjectDepth = 64;
// Long strings are read in steps, so a claimed length costs memory only as its bytes arrive.
constexpr size_t kStringStep = 65536;

std::string ArchiveMessage(int32_t cause, const std::string& name) {
    const char* f = name.empty() ? "an archive" : name.c_str();
    switch (cause) {
        case CArchiveException::readOnly:
            return Format("Tried to write to %s opened for loading.", f);
        case CArchiveException::endOfFile:
            return Format("Unexpected end of file while reading %s.", f);
        case CArchiveException::writeOnly:
            return Format("Tried to read from %s opened for storing.", f);
        case CArchiveException::badIndex:
            return Format("Invalid file format in %s.", f);
        case CArchiveException::badClass:
            return Format("Unexpected object found while reading %s.", f);
        case CArchiveException::badSchema:
            return Format("%s contains an unexpected schema.", f);
        default:
            return Format("An unexpected error occurred while accessing %s.", f);
    }
}

}  // namespace

CArchiveException::CArchiveException(int32_t cause, std::string fileName)
    : CException(cause, ArchiveMessage(cause, fileName)), m_strFileName(std::move(fileName)) {}

// The file is only borrowed and must outlive the archive, whose destructor may still write to it.
// A buffer size under 16 is raised to 16.
CArchive::CArchive(CFile* file, Mode mode, size_t bufferSize)
    : m_file(file),
      m_mode(mode),
      m_bufferSize(std::max<size_t>(bufferSize, 16)),
      // Left unset: bytes are only read back after they were written, and an archive made for a
      // small record would otherwise clear its whole buffer first.
      m_buffer(std::make_unique_for_overwrite<char[]>(m_bufferSize)) {}

// Flushes a storing archive that was neither closed nor aborted, but not while more exceptions are
// under way than m_uncaught holds, so the buffered rest of a broken-off record is dropped. A
// destructor must not throw, so write errors vanish here; call Close to hear of them.
CArchive::~CArchive() {
    if (m_closed || m_mode != store || std::uncaught_exceptions() > m_uncaught) return;
    try {
        Flush();
    } catch (const CException&) {
    }
}

// Never returns; callers rely on that and carry on as if the tested condition held.
void CArchive::Fail(int32_t cause) const {
    throw CArchiveException(cause, m_file->GetFilePath());
}

void CArchive::MustLoad() const {
    if (m_mode != load) Fail(CArchiveException::writeOnly);
}

void CArchive::MustStore() const {
    if (m_mode != store) Fail(CArchiveException::readOnly);
}

void CArchive::Flush() {
    if (m_mode != store || m_end == 0) return;
    size_t n = m_end;
    // Emptied before the write, so if that throws, the destructor does not send the same bytes
    // again.
    m_end = 0;
    m_file->Write(m_buffer.get(), n);
}

void CArchive::Close() {
    if (m_closed) return;
    Flush();
    m_closed = true;
}

// Drops only what is still buffered; bytes that already went to the file stay there.
void CArchive::Abort() {
    m_begin = m_end = 0;
    m_closed = true;
}

// Overwrites the whole buffer, so it may be called only when everything in it has been consumed.
// An m_end of 0 afterwards means the file has ended.
void CArchive::FillBuffer() {
    m_begin = 0;
    m_end = m_file->Read(m_buffer.get(), m_bufferSize);
}

// May return less than asked when the file runs out; ReadExact turns that into an error. With a
// 4096-byte buffer holding 100 unread bytes, a read of 5000 copies those 100 and takes the other
// 4900 straight from the file.
size_t CArchive::Read(void* buffer, size_t count) {
    MustLoad();
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (m_begin == m_end) {
            // Large reads bypass the buffer.
            if (count - done >= m_bufferSize) return done + m_file->Read(out + done, count - done);
            FillBuffer();
            if (m_end == 0) break;
        }
        size_t n = std::min(count - done, m_end - m_begin);
        memcpy(out + done, m_buffer.get() + m_begin, n);
        m_begin += n;
        done += n;
    }
    return done;
}

void CArchive::ReadExact(void* buffer, size_t count) {
    if (Read(buffer, count) != count) Fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, size_t count) {
    MustStore();
    const char* in = static_cast<const char*>(buffer);
    // Flushing first keeps the bytes in order. With a 16-byte buffer holding 10, a write of 8
    // flushes the 10 and is then buffered, while a write of 16 goes directly to the file.
    if (m_end + count > m_bufferSize) {
        Flush();
        if (count >= m_bufferSize) {
            m_file->Write(in, count);
            return;
        }
    }
    memcpy(m_buffer.get() + m_end, in, count);
    m_end += count;
}

// The length takes one byte up to 254, then 0xFF and 16 bits, then 0xFF, 0xFFFF and 32 bits. A
// text of 300 bytes starts with 0xFF and the word 300. Length 0xFFFE already takes the longest
// form, because that word has a meaning of its own to the reader.
CArchive& CArchive::operator<<(std::string_view text) {
    size_t length = text.size();
    if (length < 0xFF) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
    } else {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(length);
    }
    Write(text.data(), length);
    return *this;
}

CArchive& CArchive::operator>>(std::string& text) {
    uint8_t shortLength;
    *this >> shortLength;
    size_t length = shortLength;
    if (shortLength == 0xFF) {
        uint16_t wordLength;
        *this >> wordLength;
        length = wordLength;
        // 0xFFFE announces a wide-character string, which no writer of these images produces.
        if (wordLength == 0xFFFE) Fail(CArchiveException::badIndex);
        if (wordLength == 0xFFFF) {
            uint32_t longLength;
            *this >> longLength;
            length = longLength;
        }
    }
    text.clear();
    // A length of 100000 is read as 65536 and then 34464 bytes; if the data ends early, ReadExact
    // throws before the next step is allocated.
    while (text.size() < length) {
        size_t have = text.size();
        text.resize(have + std::min(length - have, kStringStep));
        ReadExact(text.data() + have, text.size() - have);
    }
    return *this;
}

// 0xFFFF is the sign for a 32-bit count, so 65534 takes two bytes and 65535 already takes six.
void CArchive::WriteCount(uint32_t count) {
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
    } else {
        *this << static_cast<uint16_t>(0xFFFF) << count;
    }
}

uint32_t CArchive::ReadCount() {
    uint16_t count;
    *this >> count;
    if (count != 0xFFFF) return count;
    uint32_t longCount;
    *this >> longCount;
    return longCount;
}

uint32_t CArchive::ReadSignedCount() {
    int32_t count;
    *this >> count;
    // A negative count would turn into a huge one in the conversion: -1 would become 4294967295.
    if (count < 0) Fail(CArchiveException::badIndex);
    return static_cast<uint32_t>(count);
}

uint32_t CArchive::NextMapIndex() {
    if (m_mapCount >= kMaxMapCount) Fail(CArchiveException::badIndex);
    return m_mapCount++;
}

void CArchive::WriteTag(uint32_t index, bool isClass) {
    // Class 5 becomes 0x8005 and object 5 becomes 0x0005. Number 0x7FFF cannot go short: for an
    // object it is the escape itself, and for a class it would give 0xFFFF, the new-class tag.
    if (index < kBigObjectTag) {
        *this << static_cast<uint16_t>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
    MustStore();
    // Schema 0xFFFF marks a class that cannot be stored; ReadClass refuses it as well.
    if (cls->m_wSchema == 0xFFFF) Fail(CArchiveException::badClass);
    if (auto it = m_storeMap.find(cls); it != m_storeMap.end()) {
        WriteTag(it->second, true);
        return;
    }
    StoreClassTag(cls);
    m_storeMap.emplace(cls, NextMapIndex());
}

void CArchive::StoreClassTag(const CRuntimeClass* cls) {
    std::string_view name(cls->m_lpszClassName);
    *this << kNewClassTag << static_cast<uint16_t>(cls->m_wSchema) << static_cast<uint16_t>(name.size());
    Write(name.data(), name.size());
}

// Objects are recognised by address, so each must stay alive until storing is finished, or a new
// one at the same address would be taken for it.
void CArchive::WriteObject(const CObject* object) {
    MustStore();
    if (!object) {
        *this << kNullTag;
        return;
    }
    if (auto it = m_storeMap.find(object); it != m_storeMap.end()) {
        WriteTag(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Numbered after its class and before its contents, the order ReadObject repeats. An object
    // that refers back to itself is then written as a number instead of recursing forever.
    m_storeMap.emplace(object, NextMapIndex());
    // The class library's Serialize is not const; storing leaves the object as it was.
    const_cast<CObject*>(object)->Serialize(*this);
}

// Returns the class, or null when the tag is an object's, which then goes to objectTag; a caller
// that passes no objectTag accepts classes only. Without a schema pointer the stored schema goes
// to m_objectSchema.
const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, uint32_t* schema,
                                         uint32_t* objectTag) {
    MustLoad();
    uint16_t wordTag;
    *this >> wordTag;
    uint32_t tag;
    if (wordTag == kBigObjectTag) {
        *this >> tag;
    } else {
        // Widens the short tag to the 32-bit layout by moving the class bit to the top: 0x8005
        // becomes 0x80000005. The new-class tag loses its shape here, so it is tested on wordTag
        // below.
        tag = (static_cast<uint32_t>(wordTag & kClassTag) << 16) | (wordTag & ~kClassTag);
    }
    if (!(tag & kBigClassTag)) {
        if (!objectTag) Fail(CArchiveException::badIndex);
        *objectTag = tag;
        return nullptr;
    }

    const CRuntimeClass* cls;
    uint32_t classSchema;
    if (wordTag == kNewClassTag) {
        uint16_t storedSchema, nameLength;
        *this >> storedSchema >> nameLength;
        // Checked before the read, because the name goes into a fixed buffer.
        if (nameLength > kMaxClassName) Fail(CArchiveException::badClass);
        char name[kMaxClassName];
        ReadExact(name, nameLength);
        cls = CRuntimeClass::FromName(std::string_view(name, nameLength));
        if (!cls || cls->m_wSchema == 0xFFFF || !cls->m_pfnCreateObject) Fail(CArchiveException::badClass);
        classSchema = storedSchema;
        // A versionable class may load an older or newer schema. The stored one is remembered, so
        // later mentions of the class by number report it too.
        if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != storedSchema) {
            if (!(cls->m_wSchema & VERSIONABLE_SCHEMA)) Fail(CArchiveException::badSchema);
            m_schemaMap[cls] = storedSchema;
        }
        // The array and the count must grow together, one entry for each number the writer gave
        // out.
        m_loadArray.push_back(cls);
        NextMapIndex();
    } else {
        uint32_t index = tag & ~kBigClassTag;
        // Besides numbers out of range this catches those of objects, whose entries are null.
        if (index >= m_loadArray.size() || !m_loadArray[index]) Fail(CArchiveException::badIndex);
        cls = m_loadArray[index];
        auto it = m_schemaMap.find(cls);
        classSchema = it != m_schemaMap.end() ? it->second : cls->m_wSchema & ~VERSIONABLE_SCHEMA;
    }
    if (requested && !cls->IsDerivedFrom(requested)) Fail(CArchiveException::badClass);
    if (schema) {
        *schema = classSchema;
    } else {
        m_objectSchema = classSchema;
    }
    if (objectTag) *objectTag = tag;
    return cls;
}

// Hands the new object to the caller, or null for a stored null. A number of an earlier object is
// refused, as that object already has an owner; so an object stored twice in one archive cannot be
// loaded here.
std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* requested) {
    uint32_t schema, tag;
    const CRuntimeClass* cls = ReadClass(requested, &schema, &tag);
    if (!cls) {
        if (tag == 0) return nullptr;
        Fail(CArchiveException::badIndex);
    }
    if (m_depth >= kMaxObjectDepth) Fail(CArchiveException::badIndex);
    std::unique_ptr<CObject> object(cls->CreateObject());
    // Takes the object's number before its contents are read, to stay in step with WriteObject;
    // the entry is null because the archive does not own the object.
    m_loadArray.push_back(nullptr);
    NextMapIndex();
    // Objects loaded inside this one set their own schema, so the outer value is put back for the
    // rest of the outer Serialize.
    uint32_t savedSchema = m_objectSchema;
    m_objectSchema = schema;
    ++m_depth;
    try {
        LoadObject(*object);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
    m_objectSchema = savedSchema;
    return object;
}

void CArchive::LoadObject(CObject& object) {
    MustLoad();
    object.Serialize(*this);
    // Contents that can be read but make no valid object are rejected like a damaged stream.
    if (!object.IsValid()) Fail(CArchiveException::badIndex);
}

void CArchive::WriteStringArray(const std::vector<std::string>& items) {
    WriteCount(static_cast<uint32_t>(items.size()));
    for (const std::string& item : items)
        *this << item;
}

void CArchive::ReadStringArray(std::vector<std::string>& items) {
    items.clear();
    // Nothing is reserved from the claimed count; if it exceeds the data, the loop ends in an
    // end-of-file error with the items read so far left in place.
    for (uint32_t n = ReadCount(); n > 0; --n)
        *this >> items.emplace_back();
}

// Differs from WriteStringArray only in its count, always a signed 32-bit value. Three items start
// with four bytes here and two there, so each form needs its own reader.
void CArchive::WriteEmbeddedStringArray(const std::vector<std::string>& items) {
    *this << static_cast<int32_t>(items.size());
    for (const std::string& item : items)
        *this << item;
}

void CArchive::ReadEmbeddedStringArray(std::vector<std::string>& items) {
    items.clear();
    for (uint32_t n = ReadSignedCount(); n > 0; --n)
        *this >> items.emplace_back();
}
