/*
 * Reads and writes the whole ad database through an archive. ReadFile loads into a temporary image
 * and takes it over only when Read has finished, so a file that breaks off midway leaves the
 * current entries alone.
 */
#include "shared/records/AdSitesImage.h"

#include <sys/stat.h>

#include "platform/File.h"

namespace {

// The modification time of the file an archive reads, or `otherwise` when it reads no file.
CTime FileTimeOf(const CArchive& ar, CTime otherwise) {
    const CFile* file = ar.GetFile();
    struct stat info {};
    if (!file || file->GetFilePath().empty() || stat(file->GetFilePath().c_str(), &info) != 0)
        return otherwise;
    return CTime(info.st_mtime);
}

}  // namespace

void CAdSitesImage::Read(CArchive& ar) {
    int32_t schema;
    ar >> schema;
    ar.LoadObject(header);
    uint32_t count = ar.ReadSignedCount();
    if (schema >= 2)
        ar >> date;
    else
        date = FileTimeOf(ar, date);
    sites.clear();
    for (; count > 0; --count) {
        auto site = std::make_shared<CAdSite>();
        ar.LoadObject(*site);
        sites.push_back(std::move(site));
    }
}

void CAdSitesImage::Write(CArchive& ar) {
    ar << kSchema;
    header.Serialize(ar);
    ar << static_cast<int32_t>(sites.size()) << date;
    for (const auto& site : sites)
        site->Serialize(ar);
}

bool CAdSitesImage::ReadFile(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return false;
    CAdSitesImage read;
    // Read keeps the date it finds when a schema 1 file yields no modification time, so the
    // temporary image starts with the current one.
    read.date = date;
    try {
        CArchive ar(&file, CArchive::load);
        read.Read(ar);
    } catch (const CException&) {
        return false;
    }
    // Nothing from here on reads the archive, so its errors cannot leave a mixed image.
    header.CopyFrom(read.header);
    date = read.date;
    sites = std::move(read.sites);
    return true;
}
