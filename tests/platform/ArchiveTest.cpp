/*
 * Pins the byte image of CArchive in both directions, using small serializable classes defined
 * here. A golden table pairs a writing function with the exact bytes it must give and a function
 * that reads them back; one test runs the pairs, another cuts the images short and expects an
 * exception. The remaining tests feed hand-built images to the reader to check refusal causes,
 * schemas, nesting depth, long indices and validity. Images are put together from Bytes,
 * NewClassTag and Probe, and travel through Store and Load, which wrap an archive around a
 * CMemFile.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/MemFile.h"

namespace {

// The body is one 32-bit number, low byte first, so Probe(value) builds the same four bytes by
// hand. A change to Serialize has to be matched there.
class CArchiveProbe : public CObject {
    DECLARE_SERIAL(CArchiveProbe)
  public:
    uint32_t m_value = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value;
        } else {
            ar >> m_value;
        }
    }
};
// Schema 3 is part of the expected images. The class isn't versionable, so an image that names it
// with schema 2 is refused with badSchema.
IMPLEMENT_SERIAL(CArchiveProbe, CObject, 3)

class CArchiveEmpty : public CObject {
    // Serialize isn't overridden and an object adds no bytes after its class tag, which shows in
    // the golden images where the next item follows at once.
    DECLARE_SERIAL(CArchiveEmpty)
};
IMPLEMENT_SERIAL(CArchiveEmpty, CObject, 1)

// Reads older schemas; remembers the one the image gave.
class CArchiveVersioned : public CObject {
    DECLARE_SERIAL(CArchiveVersioned)
  public:
    uint32_t m_schemaSeen = 0;
    // Writes nothing, so the image of an object is its class tag alone. The schema is asked for
    // during loading, while the archive is still at this object.
    void Serialize(CArchive& ar) override {
        if (ar.IsLoading()) m_schemaSeen = ar.GetObjectSchema();
    }
};
// VERSIONABLE_SCHEMA lets the reader accept a schema other than 4. The flag is not part of the
// image: a stored object carries plain 4.
IMPLEMENT_SERIAL(CArchiveVersioned, CObject, VERSIONABLE_SCHEMA | 4)

// Holds one child of any class: lets an image nest as deep as it likes.
class CArchiveNest : public CObject {
    DECLARE_SERIAL(CArchiveNest)
  public:
    // Owns the next level, so deleting the top object deletes the whole chain. Null ends the chain
    // and is stored as a null object.
    std::unique_ptr<CObject> m_child;
    // ReadObject calls this and this calls ReadObject again, so the depth of the image becomes the
    // depth of recursion in the reader.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(m_child.get());
        } else {
            m_child = ar.ReadObject(nullptr);
        }
    }
};
IMPLEMENT_SERIAL(CArchiveNest, CObject, 1)

// A value that must stay below 100.
class CArchiveBounded : public CArchiveProbe {
    // Serialize comes from the base class, so the body is the same four bytes and only the check
    // on the loaded value differs.
    DECLARE_SERIAL(CArchiveBounded)
  public:
    // Asked about after loading: 99 is accepted, while 100 makes the reader throw badIndex.
    bool IsValid() const override { return m_value < 100; }
};
IMPLEMENT_SERIAL(CArchiveBounded, CArchiveProbe, 1)

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    // Taking ints lets callers write 0xFF or a letter alike; the cast keeps the low eight bits of
    // each.
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// Returns the bytes that `write` produces. The archive is closed before the file gives up its
// bytes, so nothing it may still hold back is absent from the image.
std::string Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.Detach();
}

// Exceptions from `read` pass through to the caller, which is how the tests see the cause of a
// refusal.
void Load(const std::string& image, const std::function<void(CArchive&)>& read) {
    CMemFile file(image);
    CArchive ar(&file, CArchive::load);
    read(ar);
}

std::string ReadString(CArchive& ar) {
    std::string s;
    ar >> s;
    return s;
}

// Gives the tag of a class seen for the first time: 0xFFFF, the schema, the name's length and the
// name without a terminator, with numbers low byte first. Schema 3 and "CArchiveProbe" give FF FF
// 03 00 0D 00 and then 13 letters. The high byte of the length is fixed at 0, so names must stay
// below 256 characters.
std::string NewClassTag(uint16_t schema, const std::string& name) {
    return Bytes({0xFF, 0xFF, schema & 0xFF, schema >> 8, static_cast<int>(name.size()), 0}) + name;
}

// Low byte first: 0x01020304 becomes 04 03 02 01. Besides probe bodies it also serves as a 32-bit
// count, where 0xFFFFFFFF stands for -1.
std::string Probe(uint32_t value) {
    return Bytes({static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 24)});
}

CArchiveProbe MakeProbe(uint32_t value) {
    CArchiveProbe p;
    p.m_value = value;
    return p;
}

// A null object gives a value that no test stores, so the comparison fails instead of the test
// dereferencing null.
uint32_t ReadProbe(CArchive& ar) {
    auto object = ar.ReadObjectAs<CArchiveProbe>(RUNTIME_CLASS(CArchiveProbe));
    return object ? object->m_value : 0xDEADBEEF;
}

// One row serves two tests: `write` must produce `image` exactly, and `read` must throw on any
// shorter piece of it that is tried.
struct GoldenCase {
    const char* name;
    std::function<void(CArchive&)> write;
    std::string image;
    std::function<void(CArchive&)> read;
    // With `none`, `read` has to finish. Any other value is the cause that `read` must throw even
    // on the complete image.
    int32_t readThrows = CArchiveException::none;
};

// The prefix holds the length in the form under test; the characters follow it with no terminator.
std::string StringCase(size_t length, const std::string& prefix) {
    return prefix + std::string(length, 'q');
}

std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    // Lengths on both sides of each change of form. Up to 254 one byte is enough; from 255 an FF
    // comes first, then 16 bits; from 65534 FF FF FF and then 32 bits. 65534 can't use the 16-bit
    // form because FF FE FF is the wide string marker. 70000 is 0x11170, hence 70 11 01 00.
    for (auto [length, prefix] : std::vector<std::pair<size_t, std::string>>{
             {0, Bytes({0x00})},
             {254, Bytes({0xFE})},
             {255, Bytes({0xFF, 0xFF, 0x00})},
             {65533, Bytes({0xFF, 0xFD, 0xFF})},
             {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
             {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
         }) {
        std::string text(length, 'q');
        // The text is captured by value because the lambdas run long after this loop's variable is
        // gone.
        cases.push_back({"string", [text](CArchive& ar) { ar << text; }, StringCase(length, prefix),
                         [text](CArchive& ar) { EXPECT_EQ(ReadString(ar), text); }});
    }
    // A count takes 16 bits up to 0xFFFE. 0xFFFF announces a 32-bit count, so 0xFFFF itself needs
    // the long form as well: FF FF, then FF FF 00 00.
    for (auto [count, image] : std::vector<std::pair<uint32_t, std::string>>{
             {0, Bytes({0x00, 0x00})},
             {0xFFFE, Bytes({0xFE, 0xFF})},
             {0xFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
             {0x10000, Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
         }) {
        cases.push_back({"count", [count](CArchive& ar) { ar.WriteCount(count); }, image,
                         [count](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), count); }});
    }
    // Numbers lie back to back with no type or length between them: 1 + 2 + 4 + 4 + 8 + 4 = 23
    // bytes. CTime takes only four of them.
    cases.push_back({"fixed-width numbers",
                     [](CArchive& ar) {
                         ar << uint8_t{0x12} << int16_t{-2} << uint32_t{0x01020304} << int32_t{-1}
                            << uint64_t{0x1122334455667788} << CTime(0x5F000000);
                     },
                     Bytes({0x12, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x88,
                            0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x5F}),
                     [](CArchive& ar) {
                         uint8_t a;
                         int16_t b;
                         uint32_t c;
                         int32_t d;
                         uint64_t e;
                         CTime t;
                         // The type of each variable decides how many bytes are taken, so types
                         // and order must mirror the writing side or all later values shift.
                         ar >> a >> b >> c >> d >> e >> t;
                         EXPECT_EQ(a, 0x12);
                         EXPECT_EQ(b, -2);
                         EXPECT_EQ(c, 0x01020304u);
                         EXPECT_EQ(d, -1);
                         EXPECT_EQ(e, 0x1122334455667788u);
                         EXPECT_EQ(t.GetTime(), 0x5F000000);
                     }});
    // A class already in the index is written as its index with the high bit set: class 1 becomes
    // 0x8001, bytes 01 80. Name and schema are not repeated.
    cases.push_back({"class written twice comes second as a reference",
                     [](CArchive& ar) {
                         ar.WriteClass(RUNTIME_CLASS(CArchiveProbe));
                         ar.WriteClass(RUNTIME_CLASS(CArchiveProbe));
                     },
                     NewClassTag(3, "CArchiveProbe") + Bytes({0x01, 0x80}),
                     [](CArchive& ar) {
                         uint32_t schema = 0;
                         EXPECT_EQ(ar.ReadClass(nullptr, &schema), RUNTIME_CLASS(CArchiveProbe));
                         EXPECT_EQ(schema, 3u);
                         EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArchiveProbe));
                     }});
    // Classes and objects share one numbering: probe class 1, first probe 2, empty class 3, ...
    cases.push_back({"objects, a null object and classes in one index",
                     [](CArchive& ar) {
                         CArchiveProbe a = MakeProbe(7), b = MakeProbe(9);
                         CArchiveEmpty e;
                         // Indices as they are handed out: the first probe brings in class 1 and
                         // object 2; null is the tag 0 and takes no index; the empty object brings
                         // in class 3 and object 4; the second probe refers to class 1 as 0x8001
                         // and becomes object 5. The last call then finds class 3 and writes
                         // 0x8003.
                         ar.WriteObject(&a);
                         ar.WriteObject(nullptr);
                         ar.WriteObject(&e);
                         ar.WriteObject(&b);
                         ar.WriteClass(RUNTIME_CLASS(CArchiveEmpty));
                     },
                     NewClassTag(3, "CArchiveProbe") + Probe(7) + Bytes({0x00, 0x00}) +
                         NewClassTag(1, "CArchiveEmpty") + Bytes({0x01, 0x80}) + Probe(9) +
                         Bytes({0x03, 0x80}),
                     [](CArchive& ar) {
                         EXPECT_EQ(ReadProbe(ar), 7u);
                         EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
                         // Asking for a base class accepts any class derived from it; the object
                         // still has the class that the image names.
                         auto e = ar.ReadObject(RUNTIME_CLASS(CObject));
                         ASSERT_NE(e, nullptr);
                         EXPECT_EQ(e->GetRuntimeClass(), RUNTIME_CLASS(CArchiveEmpty));
                         EXPECT_EQ(ReadProbe(ar), 9u);
                         EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArchiveEmpty));
                     }});
    // An object reference is its index without the high bit, here 02 00. ReadObject hands out sole
    // ownership, so a reference to an object already given away is refused with badIndex.
    cases.push_back({"an object written twice comes second as a reference, which a reader refuses",
                     [](CArchive& ar) {
                         CArchiveProbe a = MakeProbe(5);
                         ar.WriteObject(&a);
                         ar.WriteObject(&a);
                     },
                     NewClassTag(3, "CArchiveProbe") + Probe(5) + Bytes({0x02, 0x00}),
                     [](CArchive& ar) {
                         EXPECT_EQ(ReadProbe(ar), 5u);
                         ar.ReadObject(nullptr);
                     },
                     CArchiveException::badIndex});
    // Both arrays start with a count in the 16-bit form, then the elements. Only the first object
    // carries the full class tag; the second starts with 01 80.
    cases.push_back({"string and object arrays",
                     [](CArchive& ar) {
                         ar.WriteStringArray({"a", "bc"});
                         std::vector<std::unique_ptr<CArchiveProbe>> items;
                         items.push_back(std::make_unique<CArchiveProbe>(MakeProbe(1)));
                         items.push_back(std::make_unique<CArchiveProbe>(MakeProbe(2)));
                         ar.WriteObjectArray(items);
                     },
                     Bytes({0x02, 0x00, 0x01, 'a', 0x02, 'b', 'c', 0x02, 0x00}) +
                         NewClassTag(3, "CArchiveProbe") + Probe(1) + Bytes({0x01, 0x80}) + Probe(2),
                     [](CArchive& ar) {
                         // Starts with an old element to show that reading replaces the contents
                         // and doesn't append to them.
                         std::vector<std::string> strings{"old"};
                         ar.ReadStringArray(strings);
                         EXPECT_EQ(strings, (std::vector<std::string>{"a", "bc"}));
                         std::vector<std::unique_ptr<CArchiveProbe>> items;
                         ar.ReadObjectArray(items, RUNTIME_CLASS(CArchiveProbe));
                         ASSERT_EQ(items.size(), 2u);
                         EXPECT_EQ(items[1]->m_value, 2u);
                     }});
    // The count here is a plain 32-bit number with no short form, so two strings start with 02 00
    // 00 00. The strings themselves look the same as in the other array.
    cases.push_back({"a string list with a 32-bit count",
                     [](CArchive& ar) {
                         ar.WriteEmbeddedStringArray({"a", "bc"});
                     },
                     Bytes({0x02, 0x00, 0x00, 0x00, 0x01, 'a', 0x02, 'b', 'c'}),
                     [](CArchive& ar) {
                         std::vector<std::string> strings{"old"};
                         ar.ReadEmbeddedStringArray(strings);
                         EXPECT_EQ(strings, (std::vector<std::string>{"a", "bc"}));
                     }});
    // FF FF FF FF is -1 as a signed count. It has to be refused before it can be taken for a
    // length of about four billion.
    cases.push_back({"a negative string list count is refused", [](CArchive& ar) { ar << int32_t{-1}; },
                     Bytes({0xff, 0xff, 0xff, 0xff}),
                     [](CArchive& ar) {
                         std::vector<std::string> strings;
                         ar.ReadEmbeddedStringArray(strings);
                     },
                     CArchiveException::badIndex});
    return cases;
}

}  // namespace

TEST(Archive, WritesAndReadsTheClassLibraryImage) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        std::string image = Store(c.write);
        // Sizes are compared first and contents as a bool, so a mismatch in a 70000-character case
        // doesn't print both images.
        ASSERT_EQ(image.size(), c.image.size());
        EXPECT_TRUE(image == c.image);
        try {
            Load(image, c.read);
            // Reached only when the reader accepted the image, so a case that expects a cause
            // fails here.
            EXPECT_EQ(c.readThrows, CArchiveException::none);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.readThrows);
        }
    }
}

TEST(Archive, EveryTruncatedImageThrows) {
    // The fixed seed makes the same cuts in each run, so a failure can be repeated.
    std::mt19937 random(1);
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> cuts;
        // Tries each cut within 300 bytes of either end and about one in a thousand between. The
        // longest image, some 70000 bytes, then needs roughly 670 loads instead of 70000.
        for (size_t n = 0; n < c.image.size(); ++n)
            if (n < 300 || c.image.size() - n < 300 || random() % 1000 == 0) cuts.push_back(n);
        for (size_t n : cuts) {
            EXPECT_THROW(Load(c.image.substr(0, n), c.read), CArchiveException) << "cut at " << n;
        }
    }
}

// Indices of 0x7FFF and above travel as 0x7FFF and a 32-bit tag.
TEST(Archive, LargeIndicesUseTheLongTag) {
    // With the class at index 1, 0x7FFE objects take 2 to 0x7FFF. The last of them is thus the
    // first index that no longer fits the short tag.
    std::vector<CArchiveEmpty> many(0x7FFE);
    std::string image = Store([&](CArchive& ar) {
        for (CArchiveEmpty& e : many)
            ar.WriteObject(&e);  // class 1, objects 2..0x7FFF
        ar.WriteObject(&many.back());
        ar.WriteClass(RUNTIME_CLASS(CArchiveProbe));  // 0x8000
        ar.WriteClass(RUNTIME_CLASS(CArchiveProbe));
    });
    // Read in pieces: FF 7F announces a long tag and 0x00007FFF is the repeated object. The new
    // class tag then takes index 0x8000. The second FF 7F is followed by 0x80008000, where the top
    // bit means class and the rest is the index.
    std::string tail = Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}) + NewClassTag(3, "CArchiveProbe") +
                       Bytes({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80});
    ASSERT_GT(image.size(), tail.size());
    EXPECT_TRUE(image.substr(image.size() - tail.size()) == tail);
    Load(image, [&](CArchive& ar) {
        for (size_t i = 0; i < many.size(); ++i)
            ar.ReadObject(RUNTIME_CLASS(CArchiveEmpty));
        // The refused tag has been read in full by the time of the throw, so the archive stands at
        // the next item and the two class reads still succeed.
        EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);  // the repeated object
        EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArchiveProbe));
        EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArchiveProbe));
    });
}

// Each image breaks one rule and must give its own cause. The huge length, for example, claims
// 0xFFFFFFFF characters with one byte present and ends as endOfFile.
TEST(Archive, HostileImagesThrowTheClassLibraryCauses) {
    std::string probeClass = NewClassTag(3, "CArchiveProbe");
    struct Case {
        const char* name;
        std::string image;
        int32_t cause;
        // Null leaves the class open; otherwise an object of an unrelated class is refused with
        // badClass.
        const CRuntimeClass* requested;
        bool isString = false;
    } cases[] = {
        {"huge string length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
         CArchiveException::endOfFile, nullptr, true},
        {"wide string marker", Bytes({0xFF, 0xFE, 0xFF, 0x01, 'a'}), CArchiveException::badIndex, nullptr,
         true},
        {"unknown class", NewClassTag(1, "CNoSuchRecord"), CArchiveException::badClass, nullptr},
        {"class without factory", NewClassTag(0xFFFF, "CObject"), CArchiveException::badClass, nullptr},
        {"class name too long", NewClassTag(1, std::string(64, 'C')), CArchiveException::badClass, nullptr},
        {"other schema", NewClassTag(2, "CArchiveProbe") + Probe(1), CArchiveException::badSchema, nullptr},
        {"class index 0", Bytes({0x00, 0x80}), CArchiveException::badIndex, nullptr},
        {"class index unknown", probeClass + Probe(1) + Bytes({0x05, 0x80}), CArchiveException::badIndex,
         nullptr},
        {"class index names an object", probeClass + Probe(1) + Bytes({0x02, 0x80}),
         CArchiveException::badIndex, nullptr},
        {"object index names a class", probeClass + Probe(1) + Bytes({0x01, 0x00}),
         CArchiveException::badIndex, nullptr},
        {"object index beyond the end", Bytes({0x09, 0x00}), CArchiveException::badIndex, nullptr},
        {"long tag beyond the end", Bytes({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}), CArchiveException::badIndex,
         nullptr},
        {"class not of the requested kind", NewClassTag(1, "CArchiveEmpty"), CArchiveException::badClass,
         RUNTIME_CLASS(CArchiveProbe)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Load(c.image, [&](CArchive& ar) {
                if (c.isString) {
                    ReadString(ar);
                } else {
                    // Two reads, because some images begin with a good object. In "class index
                    // unknown" the first read takes the probe, leaving indices 1 and 2 in use, and
                    // the second meets index 5. Images that are bad from the start throw in the
                    // first read.
                    ar.ReadObject(c.requested);
                    ar.ReadObject(c.requested);
                }
            });
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}

TEST(Archive, VersionableClassReadsAnOlderSchema) {
    // The second object names its class only as 0x8001 and carries no schema, so the reader must
    // keep schema 2 with the class for both objects to see it.
    Load(NewClassTag(2, "CArchiveVersioned") + Bytes({0x01, 0x80}), [](CArchive& ar) {
        auto first = ar.ReadObjectAs<CArchiveVersioned>(nullptr);
        auto second = ar.ReadObjectAs<CArchiveVersioned>(nullptr);
        EXPECT_EQ(first->m_schemaSeen, 2u);
        EXPECT_EQ(second->m_schemaSeen, 2u);
    });
    std::string image = Store([](CArchive& ar) {
        CArchiveVersioned v;
        ar.WriteObject(&v);
    });
    EXPECT_TRUE(image == NewClassTag(4, "CArchiveVersioned"));
}

TEST(Archive, NestingIsBoundedAndNestedObjectsAreFreedOnFailure) {
    // The first tag makes level 1, each 01 80 adds a level and the null object ends the chain.
    // Depth 3 is the tag, 01 80, 01 80, 00 00. The class stays at index 1 however many objects
    // follow.
    auto nested = [](int depth) {
        std::string image = NewClassTag(1, "CArchiveNest");
        for (int i = 1; i < depth; ++i)
            image += Bytes({0x01, 0x80});
        return image + Bytes({0x00, 0x00});
    };
    Load(nested(10), [](CArchive& ar) {
        auto top = ar.ReadObjectAs<CArchiveNest>(nullptr);
        int depth = 0;
        // The cast holds because `nested` puts no other class into the chain.
        for (CObject* o = top.get(); o; o = static_cast<CArchiveNest*>(o)->m_child.get())
            ++depth;
        EXPECT_EQ(depth, 10);
    });
    // A hundred thousand levels take only about 200 KB of image, yet would recurse as deep in the
    // reader. It must throw before the stack runs out.
    EXPECT_THROW(Load(nested(100000), [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException);
    // Cut inside the chain: everything created so far is deleted (the sanitizer build checks leaks).
    EXPECT_THROW(Load(nested(10).substr(0, 12), [](CArchive& ar) { ar.ReadObject(nullptr); }),
                 CArchiveException);
}

// An archive works in one direction for its whole life. Even a null object, which would be a bare
// tag, is refused while loading.
TEST(Archive, WrongDirectionThrows) {
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    uint32_t v;
    EXPECT_THROW(storing >> v, CArchiveException);
    CArchive loading(&file, CArchive::load);
    EXPECT_THROW(loading << v, CArchiveException);
    EXPECT_THROW(loading.WriteObject(nullptr), CArchiveException);
}

// What records rely on once loaded: lists without nulls, counts that are not negative, values in
// range. An image that breaks one is refused like a malformed one, whichever way it is read.
TEST(Archive, LoadedObjectsAndListsHoldWhatTheirUsersRelyOn) {
    std::string bounded = NewClassTag(1, "CArchiveBounded");
    using Probes = std::vector<std::unique_ptr<CArchiveProbe>>;
    // Asks for CArchiveProbe but gets CArchiveBounded objects, so the check that applies is that
    // of the class in the image, not of the class asked for.
    auto objectArray = [](CArchive& ar) {
        Probes items;
        ar.ReadObjectArray(items, RUNTIME_CLASS(CArchiveProbe));
        return items.size();
    };
    // The vector's type gives the class, so the elements have no tags: a 32-bit count, then four
    // bytes each. Probe(2) + Probe(5) + Probe(6) is a count of 2 and the values 5 and 6.
    auto embeddedArray = [](CArchive& ar) {
        std::vector<std::unique_ptr<CArchiveBounded>> items;
        ar.ReadEmbeddedArray(items);
        return items.size();
    };
    auto object = [](CArchive& ar) { return ar.ReadObject(nullptr) ? size_t{1} : size_t{0}; };
    // LoadObject fills an object that already exists, from its body alone, and still applies the
    // range check.
    auto embedded = [](CArchive& ar) {
        CArchiveBounded item;
        ar.LoadObject(item);
        return size_t{1};
    };
    struct Case {
        const char* name;
        std::string image;
        std::function<size_t(CArchive&)> read;
        size_t loaded;  // 0: refused with badIndex
    } cases[] = {
        {"object array of two", Bytes({2, 0}) + bounded + Probe(1) + Bytes({0x01, 0x80}) + Probe(2),
         objectArray, 2},
        {"object array with a null", Bytes({2, 0}) + bounded + Probe(1) + Bytes({0, 0}), objectArray, 0},
        {"object array of one null", Bytes({1, 0, 0, 0}), objectArray, 0},
        {"object in range", bounded + Probe(99), object, 1},
        {"object out of range", bounded + Probe(100), object, 0},
        {"object array with one out of range", Bytes({1, 0}) + bounded + Probe(100), objectArray, 0},
        {"embedded object out of range", Probe(100), embedded, 0},
        {"embedded array of two", Probe(2) + Probe(5) + Probe(6), embeddedArray, 2},
        {"embedded array with one out of range", Probe(2) + Probe(5) + Probe(100), embeddedArray, 0},
        {"embedded array of a negative count", Probe(0xFFFFFFFF), embeddedArray, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            size_t loaded = 0;
            // The good cases load at least one object, so an image that should be refused but
            // yields objects differs from the expected 0.
            Load(c.image, [&](CArchive& ar) { loaded = c.read(ar); });
            EXPECT_EQ(loaded, c.loaded);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(c.loaded, 0u);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}
