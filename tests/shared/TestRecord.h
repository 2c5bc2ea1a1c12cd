// A small record for the tests of the record base and safe saving. Schema 2 added `m_note`; a
// schema 1 image leaves it at its default. Include in one source file per test program.
#pragma once

#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CTestRecord : public CDVObject {
    DECLARE_SERIAL(CTestRecord)
  public:
    static constexpr uint32_t kSchema = 2;

    CTestRecord() = default;
    CTestRecord(const CTestRecord& source) : CDVObject() { CopyFrom(source); }

    std::string m_name;
    std::vector<std::string> m_lines;
    uint32_t m_count = 0;
    std::string m_note = "default note";
    uint32_t m_writeSchema = kSchema;  // lets a test write an older image

    void Serialize(CArchive& ar) override {
        CDVObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_writeSchema << m_name << m_count;
            ar.WriteStringArray(m_lines);
            if (m_writeSchema >= 2) ar << m_note;
            return;
        }
        uint32_t schema;
        ar >> schema >> m_name >> m_count;
        ar.ReadStringArray(m_lines);
        if (schema >= 2) ar >> m_note;
    }
};
IMPLEMENT_SERIAL(CTestRecord, CDVObject, 1)
