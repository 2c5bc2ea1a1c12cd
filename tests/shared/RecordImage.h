// Archive images of records for tests: the image a record writes, a record read back from bytes, and
// expected images built field by field.
#pragma once

#include <string>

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
