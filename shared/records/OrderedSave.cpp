#include "shared/records/OrderedSave.h"

#include "platform/MemFile.h"
#include "shared/records/SafeSave.h"

COrderedSave::Image COrderedSave::Take(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return Image{++m_taken, file.Detach()};
}

bool COrderedSave::Write(const Image& image, int32_t* cause) {
    std::lock_guard lock(m_writeLock);
    if (image.number > m_written) {
        m_saved = safesave::Save(
            m_path, [&](CArchive& ar) { ar.Write(image.bytes.data(), image.bytes.size()); }, &m_cause);
        m_written = image.number;
    }
    if (cause) *cause = m_cause;
    return m_saved;
}
