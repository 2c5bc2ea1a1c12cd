/*
 * Numbers each image as it is taken and later writes it, unless one with a higher number went
 * first.
 */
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

void COrderedSave::Write(const Image& image, const Done& done) {
    std::lock_guard lock(m_writeLock);
    if (image.number > m_written) {
        m_saved = safesave::Save(
            m_path, [&](CArchive& ar) { ar.Write(image.bytes.data(), image.bytes.size()); }, &m_cause);
        // The number advances even after a failed save, so an older image is not tried afterwards
        // and reports this outcome.
        m_written = image.number;
    }
    if (done) done(m_saved, m_cause);
}

void COrderedSave::SaveAfter(CDeferredCalls& after, const std::function<void(CArchive&)>& write, Done done) {
    // Take runs now, under the caller's lock; only Write waits, so this object must outlive the
    // deferred call.
    after.Add([this, image = Take(write), done = std::move(done)] { Write(image, done); });
}
