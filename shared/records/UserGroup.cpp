#include "shared/records/UserGroup.h"

IMPLEMENT_SERIAL(CUserGroup, CDVObject, 1)

void CUserGroup::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_name << m_description;
        ar.WriteStringArray(m_members);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_name >> m_description;
    ar.ReadStringArray(m_members);
}
