// The ad database file (".AdSites") as it lies on disk: schema, header entry, entry count, date,
// entries. The engine keeps its database in one; the configuration program imports one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Time.h"
#include "shared/records/AdSite.h"

struct CAdSitesImage {
    static constexpr int32_t kSchema = 2;

    CAdSite header;
    CTime date;
    std::vector<std::shared_ptr<CAdSite>> sites;

    // Schema 2 carries the date; an image of schema 1 takes the modification time of the file the
    // archive reads (the date stays as it was when the archive reads no file). Throws as the
    // archive does.
    void Read(CArchive& ar);
    // Always schema 2.
    void Write(CArchive& ar);
    // The whole file; false when it cannot be opened or read, the image then unchanged.
    bool ReadFile(const std::string& path);
};
