/*
 * Tests what records share through their base class: an image led by schema and identity, copying,
 * loading from a file, and lookup by identity. A copy takes its source's identity along, while a
 * load leaves the record with its own, so the tests compare identities as well as fields. Lookups
 * return the first live record with the identity, and null once none is left.
 */
#include "shared/records/DVObject.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/File.h"
#include "platform/MemFile.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/TestRecord.h"

namespace {

// A subclass with no copy code of its own: CopyFrom alone must carry its fields.
class CPlainRecord : public CTestRecord {
    DECLARE_SERIAL(CPlainRecord)
  public:
    uint32_t m_extra = 0;
    void Serialize(CArchive& ar) override {
        // The base part must come first in both directions, since the image has no field names,
        // only an order.
        CTestRecord::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_extra;
        } else {
            ar >> m_extra;
        }
    }
};
IMPLEMENT_SERIAL(CPlainRecord, CTestRecord, 1)

std::string Image(CDVObject& record) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    record.Serialize(ar);
    // Closing the archive flushes its buffer into the memory file, so this has to come before
    // Detach.
    ar.Close();
    return file.Detach();
}

CTestRecord Sample() {
    CTestRecord r;
    r.m_name = "alice";
    r.m_count = 42;
    // 300 characters are more than a one-byte length can count, so a longer form of the string
    // length is exercised as well.
    r.m_lines = {"one", std::string(300, 'x')};
    r.m_note = "newer field";
    return r;
}

void ExpectSameContent(const CTestRecord& a, const CTestRecord& b) {
    EXPECT_EQ(a.m_name, b.m_name);
    EXPECT_EQ(a.m_count, b.m_count);
    EXPECT_EQ(a.m_lines, b.m_lines);
    EXPECT_EQ(a.m_note, b.m_note);
}

}  // namespace

TEST(DVObject, ImageStartsWithSchemaOneAndTheIdentity) {
    CTestRecord r;
    std::string image = Image(r);
    ASSERT_GE(image.size(), 8u);
    uint32_t schema, id;
    memcpy(&schema, image.data(), 4);
    memcpy(&id, image.data() + 4, 4);
    EXPECT_EQ(schema, 1u);
    EXPECT_EQ(id, r.GetId());
}

TEST(DVObject, ACopyKeepsItsSourcesIdentityAndContent) {
    CTestRecord source = Sample();
    std::string before = Image(source);
    CTestRecord copy(source);
    CTestRecord copyOfCopy(copy);
    EXPECT_EQ(copy.GetId(), source.GetId());
    EXPECT_EQ(copyOfCopy.GetId(), source.GetId());
    ExpectSameContent(copyOfCopy, source);
    EXPECT_EQ(Image(source), before);  // being copied changes nothing
    EXPECT_FALSE(source.IsCopying());
    EXPECT_FALSE(copy.IsCopying());

    CPlainRecord plain;
    plain.m_name = "bob";
    plain.m_extra = 7;
    CPlainRecord target;
    target.CopyFrom(plain);
    EXPECT_EQ(target.m_name, "bob");
    EXPECT_EQ(target.m_extra, 7u);
    EXPECT_EQ(target.GetId(), plain.GetId());
}

TEST(DVObject, ARecordLoadedFromAFileGetsAFreshIdentity) {
    TempRoot temp;
    std::string path = temp.Path() + "/records";
    CTestRecord stored = Sample();
    uint32_t storedId = stored.GetId();
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // WriteObject stores the class with the object, so the reader can ask for a CDVObject and
        // still get a CTestRecord.
        ar.WriteObject(&stored);
        ar.Close();
        file.Close();
    }
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    auto loaded = ar.ReadObjectAs<CTestRecord>(RUNTIME_CLASS(CDVObject));
    ASSERT_NE(loaded, nullptr);
    ExpectSameContent(*loaded, stored);
    // The stored record is still alive under its identity, so the loaded one has to get another.
    EXPECT_NE(loaded->GetId(), storedId);
    EXPECT_NE(loaded->GetId(), 0u);
    EXPECT_EQ(CDVObject::FindById(loaded->GetId()), loaded.get());

    // Loading again into a record that had taken another identity gives it back its own.
    uint32_t own = loaded->GetId();
    loaded->CopyFrom(stored);
    EXPECT_EQ(loaded->GetId(), storedId);
    CMemFile memory(Image(stored));
    CArchive again(&memory, CArchive::load);
    loaded->Serialize(again);
    EXPECT_EQ(loaded->GetId(), own);
}

TEST(DVObject, AnOlderSchemaLoadsWithDefaultsForNewerFields) {
    CTestRecord old = Sample();
    // Makes the record write the older form, without the note. The loaded record must then show
    // "default note", not the sample's "newer field".
    old.m_writeSchema = 1;
    CMemFile file(Image(old));
    CArchive ar(&file, CArchive::load);
    CTestRecord loaded;
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.m_name, "alice");
    EXPECT_EQ(loaded.m_lines, old.m_lines);
    EXPECT_EQ(loaded.m_note, "default note");
}

TEST(DVObject, IdentitiesAreUniqueAmongLiveRecordsAndFoundWhileTheyLive) {
    uint32_t id;
    {
        CTestRecord a;
        id = a.GetId();
        EXPECT_EQ(CDVObject::FindById(id), &a);
        CTestRecord copy(a);
        EXPECT_EQ(CDVObject::FindById(id), &a);  // the first carrier
        CTestRecord received;
        received.SetId(id);
        EXPECT_EQ(CDVObject::FindById(id), &a);
    }
    // All three carriers, the original, the copy and the received record, died with the block.
    EXPECT_EQ(CDVObject::FindById(id), nullptr);
    EXPECT_EQ(CDVObject::FindById(0), nullptr);

    // Several threads creating, copying and deleting records never see one identity twice.
    constexpr int kThreads = 4, kEach = 2000;
    // Each thread uses only the element with its own index, so no lock is needed; the outer
    // vectors keep their size.
    std::vector<std::vector<uint32_t>> seen(kThreads);
    std::vector<std::vector<std::unique_ptr<CTestRecord>>> alive(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // These records live on until the end of the test, so their identities stay taken
                // while the copies and temporaries come and go.
                alive[t].push_back(std::make_unique<CTestRecord>());
                CTestRecord copy(*alive[t].back());
                seen[t].push_back(alive[t].back()->GetId());
                CTestRecord temporary;
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<uint32_t> all;
    for (const auto& ids : seen)
        all.insert(ids.begin(), ids.end());
    // The set drops duplicates: 4 threads with 2000 records each must leave 8000, and a single
    // repeat would give 7999.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}
