// Run-time classes: every record class has a name, a schema, a base and a factory, so an object
// can be created from the class name that an archive image or a protocol message carries.
#pragma once

#include <cstdint>
#include <string_view>

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    uint32_t m_wSchema;  // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // Registers the class for FromName; called by IMPLEMENT_* at static initialisation.
    CRuntimeClass(const char* name, uint32_t schema, CObject* (*create)(), const CRuntimeClass* base);

    CObject* CreateObject() const;  // nullptr for abstract classes
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    static const CRuntimeClass* FromName(std::string_view name);
    // Makes the class known to FromName; registering a class again changes nothing.
    static void Register(const CRuntimeClass* cls);
};

class CObject {
  public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    // Whether the values a load gave the object lie within their ranges. Loading through an archive
    // refuses an object that answers false, as it refuses a malformed image.
    virtual bool IsValid() const { return true; }
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
    bool IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

    static const CRuntimeClass classCObject;

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)               \
  public:                                  \
    static const CRuntimeClass class##cls; \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls) \
    DECLARE_DYNAMIC(cls)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

#define IMPLEMENT_RUNTIMECLASS_(cls, base, schema, create)                          \
    const CRuntimeClass cls::class##cls(#cls, schema, create, RUNTIME_CLASS(base)); \
    const CRuntimeClass* cls::GetRuntimeClass() const {                             \
        return RUNTIME_CLASS(cls);                                                  \
    }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS_(cls, base, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base) \
    CObject* cls::CreateObject() {     \
        return new cls;                \
    }                                  \
    IMPLEMENT_RUNTIMECLASS_(cls, base, 0xFFFF, cls::CreateObject)

#define IMPLEMENT_SERIAL(cls, base, schema) \
    CObject* cls::CreateObject() {          \
        return new cls;                     \
    }                                       \
    IMPLEMENT_RUNTIMECLASS_(cls, base, schema, cls::CreateObject)
