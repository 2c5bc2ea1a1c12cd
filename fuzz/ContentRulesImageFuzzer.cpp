// Loads arbitrary bytes as the ad database's file image (first byte even) or the content-filter
// rules' file image (odd). Whatever the bytes, loading either succeeds or throws an archive
// exception; what loads is asked as the page scanner asks it, and stores into an image that loads
// back to as many entries and an image of the same size (identities are each load's own).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rules/AdSites.h"
#include "engine/rules/FilterSiteRules.h"
#include "platform/Archive.h"
#include "platform/MemFile.h"

namespace {

// True when the image loaded.
bool Load(CObject& object, std::string bytes) {
    CMemFile file(std::move(bytes));
    CArchive ar(&file, CArchive::load);
    try {
        object.Serialize(ar);
    } catch (const CArchiveException&) {
        return false;
    }
    return true;
}

std::string Store(CObject& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.Detach();
}

template <class Collection>
void RoundTrip(Collection& loaded) {
    std::string image = Store(loaded);
    Collection again("");
    if (!Load(again, image) || again.GetCount() != loaded.GetCount() || Store(again).size() != image.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        CAdSites ads("");
        if (!Load(ads, bytes)) return 0;
        ads.IsAd("://www.ads.test", "/banner/1.gif?u=http://x.test");
        ads.IsAd("", "");
        RoundTrip(ads);
    } else {
        CFilterSiteRules rules("");
        if (!Load(rules, bytes)) return 0;
        CFilterSite defaults;
        for (const char* user : {"", "kid"})
            rules.Effective("site.test", defaults, user);
        RoundTrip(rules);
    }
    return 0;
}
