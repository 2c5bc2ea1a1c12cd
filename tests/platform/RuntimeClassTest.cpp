/*
 * Registers two small classes by macro, one dynamic and one serial, then looks them up by name
 * text to check creation, schema number and base-class tests through a CObject pointer.
 */
#include "platform/RuntimeClass.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CAnimal : public CObject {
    DECLARE_DYNAMIC(CAnimal)
};
IMPLEMENT_DYNAMIC(CAnimal, CObject)

class CBadger : public CAnimal {
    DECLARE_SERIAL(CBadger)
};
IMPLEMENT_SERIAL(CBadger, CAnimal, 3)

}  // namespace

TEST(RuntimeClass, CreatesByNameAndKnowsItsBases) {
    const CRuntimeClass* cls = CRuntimeClass::FromName("CBadger");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->m_wSchema, 3u);
    std::unique_ptr<CObject> obj(cls->CreateObject());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetRuntimeClass(), RUNTIME_CLASS(CBadger));
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CAnimal)));
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(obj->IsSerializable());
}

TEST(RuntimeClass, AbstractAndUnknownClassesCreateNothing) {
    // CAnimal is registered, so the lookup succeeds and its result can be dereferenced;
    // DECLARE_DYNAMIC gives it no way to be created, hence the null.
    EXPECT_EQ(CRuntimeClass::FromName("CAnimal")->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("cbadger"), nullptr);  // names are exact
}
