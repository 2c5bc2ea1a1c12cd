// Loads arbitrary bytes as archive images into records. Whatever the bytes, loading either succeeds
// or throws an archive exception; what loads stores again into an image that loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/DVObject.h"

namespace {

// A record with the shapes real records have: texts, string arrays, owned objects, nested records.
class CFuzzRecord : public CDVObject {
    DECLARE_SERIAL(CFuzzRecord)
  public:
    std::string m_text;
    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<CDVObject>> m_children;
    uint32_t m_number = 0;

    void Serialize(CArchive& ar) override {
        CDVObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_number << m_text;
            ar.WriteStringArray(m_lines);
            ar.WriteObjectArray(m_children);
        } else {
            ar >> m_number >> m_text;
            ar.ReadStringArray(m_lines);
            ar.ReadObjectArray(m_children, RUNTIME_CLASS(CDVObject));
        }
    }
};
IMPLEMENT_SERIAL(CFuzzRecord, CDVObject, 1)

std::string StoreAll(const std::vector<std::unique_ptr<CObject>>& objects) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(static_cast<uint32_t>(objects.size()));
    for (const auto& object : objects)
        ar.WriteObject(object.get());
    ar.Close();
    return file.Detach();
}

std::vector<std::unique_ptr<CObject>> LoadAll(const std::string& image, size_t bufferSize) {
    CMemFile file(image);
    CArchive ar(&file, CArchive::load, bufferSize);
    std::vector<std::unique_ptr<CObject>> objects;
    for (uint32_t n = std::min<uint32_t>(ar.ReadCount(), 64); n > 0; --n)
        objects.push_back(ar.ReadObject(RUNTIME_CLASS(CDVObject)));
    return objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t bufferSize = 16 + mode / 4;  // small buffers exercise refills at every boundary
    try {
        switch (mode % 4) {
            case 0: {
                std::vector<std::unique_ptr<CObject>> objects = LoadAll(image, bufferSize);
                std::string again = StoreAll(objects);
                try {
                    if (LoadAll(again, bufferSize).size() != objects.size()) __builtin_trap();
                } catch (const CException&) {
                    __builtin_trap();
                }
                break;
            }
            case 1: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                std::string text;
                std::vector<std::string> lines;
                ar >> text;
                ar.ReadCount();
                ar.ReadStringArray(lines);
                break;
            }
            case 2: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                CFuzzRecord record;
                record.Serialize(ar);
                CFuzzRecord copy;
                copy.CopyFrom(record);
                if (copy.GetId() != record.GetId() || copy.m_lines != record.m_lines) __builtin_trap();
                break;
            }
            default: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                uint32_t schema = 0, tag = 0;
                while (file.GetPosition() < file.GetLength())
                    ar.ReadClass(nullptr, &schema, &tag);
                break;
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
