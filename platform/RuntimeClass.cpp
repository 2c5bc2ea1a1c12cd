/*
 * Keeps a process-wide table from class names to run-time class records, through which objects are
 * created and their ancestry is tested. A record enters itself from its constructor, and
 * FromName() looks it up under the same lock.
 */
#include "platform/RuntimeClass.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Function-local so that registration from other translation units' static initialisers is safe.
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry() {
    static std::map<std::string, const CRuntimeClass*, std::less<>> classes;
    return classes;
}

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

CRuntimeClass::CRuntimeClass(const char* name, uint32_t schema, CObject* (*create)(),
                             const CRuntimeClass* base)
    : m_lpszClassName(name), m_wSchema(schema), m_pfnCreateObject(create), m_pBaseClass(base) {
    Register(this);
}

// emplace keeps the first entry, so of two classes with one name the earlier registered is found.
// Only the pointer is stored, so the record must outlive the lookups.
void CRuntimeClass::Register(const CRuntimeClass* cls) {
    std::lock_guard lock(RegistryLock());
    Registry().emplace(cls->m_lpszClassName, cls);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Compares records by address along the base chain: a class counts as derived from itself, and a
// null base gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass)
        if (cls == base) return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    std::lock_guard lock(RegistryLock());
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

// The null base ends every chain that reaches CObject; schema 0xFFFF makes IsSerializable() false.
const CRuntimeClass CObject::classCObject("CObject", 0xFFFF, nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}
