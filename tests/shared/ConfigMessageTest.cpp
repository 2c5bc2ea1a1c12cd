/*
 * Exercises the building and parsing of configuration messages, whose text ends at a NUL and may
 * be followed by a record's image. Requests and short replies are compared as plain text. Object
 * messages go from BuildObject to ParseObject, which picks a class by the name in the header,
 * loads the image and settles the identity. The failing record and the cut messages show that a
 * broken image yields a fault and no partial result.
 */
#include "shared/records/ConfigMessage.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"
#include "tests/shared/TestRecord.h"

namespace {

// A record whose image cannot be written past its name.
class CFailingRecord : public CTestRecord {
    DECLARE_SERIAL(CFailingRecord)
  public:
    void Serialize(CArchive& ar) override {
        // The base fields go into the archive first, so the exception strikes when part of the
        // image has already been written. Loading is unaffected.
        CTestRecord::Serialize(ar);
        if (ar.IsStoring()) throw CArchiveException(CArchiveException::genericException, "failing image");
    }
};
IMPLEMENT_SERIAL(CFailingRecord, CTestRecord, 1)

// Another class, so that the order of the classes tried can be seen.
class COtherRecord : public CTestRecord {
    DECLARE_SERIAL(COtherRecord)
};
IMPLEMENT_SERIAL(COtherRecord, CTestRecord, 1)

std::string Text(const char* text) {
    // Building a string from a C literal drops the literal's own NUL, so the message's terminator
    // is added by hand.
    return std::string(text) + '\0';
}

CTestRecord Sample() {
    CTestRecord record;
    // The name holds a listed class name followed by a blank, just what the search looks for; a
    // search running on past the header's NUL would find it here.
    record.m_name = "CTestRecord inside the image";
    record.m_lines = {"one", "two"};
    record.m_count = 7;
    return record;
}

const CRuntimeClass* const kTestClass[] = {RUNTIME_CLASS(CTestRecord)};

TEST(ConfigMessageTest, ParsesRequestCodeAndArgument) {
    struct Case {
        std::string payload;
        int32_t code;
        std::string argument;
    };
    const Case cases[] = {
        {Text("42 admin"), 42, "admin"},
        {Text("101"), 101, ""},
        {Text("5   1Port"), 5, "1Port"},  // every blank after the code goes
        {Text("41 Password 0abc def"), 41, "Password 0abc def"},
        {std::string("42 a\0b", 6), 42, "a"},  // the text ends at its NUL
        {"118", 118, ""},                      // no NUL at all
        {Text("-3 x"), -3, "x"},
        {Text("abc"), 0, ""},
        {Text(""), 0, ""},
        {Text("99999999999 x"), 0, ""},  // does not fit: no code
    };
    for (const Case& c : cases) {
        // A code that is no number, or is beyond int32_t as 99999999999 is, gives 0 and loses the
        // argument too, so its "x" is not returned.
        CConfigMessage::Request request = CConfigMessage::ParseRequest(c.payload);
        EXPECT_EQ(request.code, c.code) << c.payload;
        EXPECT_EQ(request.argument, c.argument) << c.payload;
    }
}

TEST(ConfigMessageTest, TextFormsEndWithTheirNul) {
    EXPECT_EQ(CConfigMessage::Reply(58, 16, "disk full"), Text("58 16 + disk full"));
    EXPECT_EQ(CConfigMessage::Signed(49, 1, '+'), Text("49 1 +"));
    // 3000000000 lies above the int32_t maximum of 2147483647, so a signed identity would print as
    // a negative number.
    EXPECT_EQ(CConfigMessage::Signed(2, 3000000000u, '-'), Text("2 3000000000 -"));
    EXPECT_EQ(CConfigMessage::NameValue(114, 1, "ForceLogin", "1"), Text("114 1 + ForceLogin 1"));
    EXPECT_EQ(CConfigMessage::Number(66, 4000000000u), Text("66 4000000000"));
    // The blank after the class name is part of the form; ParseObject does not recognise a name
    // without it.
    EXPECT_EQ(CConfigMessage::Removal(101, 12, "CUser"), Text("101 12 - CUser "));
}

TEST(ConfigMessageTest, ObjectMessageRoundTrip) {
    CTestRecord record = Sample();
    std::string message;
    CConfigMessage::Fault fault;
    ASSERT_TRUE(CConfigMessage::BuildObject(99, '+', record, message, fault));
    std::string header = "99 " + std::to_string(record.GetId()) + " + CTestRecord ";
    EXPECT_EQ(message, header + '\0' + ImageOf(record));

    CConfigMessage::Parsed parsed =
        CConfigMessage::ParseObject(message, kTestClass, CConfigMessage::Identity::kFromHeader);
    ASSERT_TRUE(parsed.record);
    auto& copy = dynamic_cast<CTestRecord&>(*parsed.record);
    EXPECT_EQ(copy.GetId(), record.GetId());
    EXPECT_EQ(copy.m_name, record.m_name);
    EXPECT_EQ(copy.m_lines, record.m_lines);
    EXPECT_FALSE(parsed.fault);
}

TEST(ConfigMessageTest, IdentityComesFromTheHeaderOrStaysFresh) {
    CTestRecord record = Sample();
    std::string image = ImageOf(record);
    struct Case {
        std::string header;
        CConfigMessage::Identity identity;
        bool fresh;  // the record keeps its own identity
        uint32_t id;
    };
    const Case cases[] = {
        {"103 77 + CTestRecord ", CConfigMessage::Identity::kFromHeader, false, 77},
        {"103 0 + CTestRecord ", CConfigMessage::Identity::kFromHeader, false, 0},
        {"103 CTestRecord ", CConfigMessage::Identity::kFromHeader, false, 0},      // the class comes first
        {"103 x + CTestRecord ", CConfigMessage::Identity::kFromHeader, false, 0},  // no number
        {"102 0 + CTestRecord ", CConfigMessage::Identity::kOwn, true, 0},
        {"102 77 + CTestRecord ", CConfigMessage::Identity::kOwn, true, 0},
    };
    // The same image, with the sample's identity inside it, serves each case, so an expected 77
    // has to come from the header.
    for (const Case& c : cases) {
        CConfigMessage::Parsed parsed =
            CConfigMessage::ParseObject(c.header + '\0' + image, kTestClass, c.identity);
        ASSERT_TRUE(parsed.record) << c.header;
        if (c.fresh) {
            EXPECT_NE(parsed.record->GetId(), 0u) << c.header;
            // The sample is still alive and holds its identity, so a fresh one must differ from
            // it; with kOwn even the 77 in the header is ignored.
            EXPECT_NE(parsed.record->GetId(), record.GetId()) << c.header;
        } else {
            EXPECT_EQ(parsed.record->GetId(), c.id) << c.header;
        }
    }
}

TEST(ConfigMessageTest, FindsTheFirstListedClassNamedInTheHeader) {
    CTestRecord record = Sample();
    // COtherRecord adds no fields, so the one image loads as either class, and only the header's
    // name decides the result.
    std::string image = ImageOf(record);
    const CRuntimeClass* const both[] = {RUNTIME_CLASS(COtherRecord), RUNTIME_CLASS(CTestRecord)};
    struct Case {
        std::string header;
        const CRuntimeClass* found;
    };
    const Case cases[] = {
        {"26 5 + CTestRecord ", RUNTIME_CLASS(CTestRecord)},
        {"26 5 + COtherRecord ", RUNTIME_CLASS(COtherRecord)},
        {"26 5 + XCTestRecord ", nullptr},  // a longer name is another class
        {"26 5 + CTestRecordX ", nullptr},
        {"26 5 + CTestRecord", nullptr},  // the blank behind the name belongs to it
        {"26 5 + CUnknownRecord ", nullptr},
    };
    for (const Case& c : cases) {
        CConfigMessage::Parsed parsed =
            CConfigMessage::ParseObject(c.header + '\0' + image, both, CConfigMessage::Identity::kFromHeader);
        EXPECT_EQ(parsed.cls, c.found) << c.header;
        EXPECT_EQ(parsed.record != nullptr, c.found != nullptr) << c.header;
    }
    // A class name inside the image is not a header's.
    EXPECT_FALSE(CConfigMessage::ParseObject(Text("26 5 + CUnknown ") + image, kTestClass,
                                             CConfigMessage::Identity::kFromHeader)
                     .cls);
}

TEST(ConfigMessageTest, DiscardsARecordWhoseImageDoesNotLoad) {
    CTestRecord record = Sample();
    std::string message;
    CConfigMessage::Fault fault;
    ASSERT_TRUE(CConfigMessage::BuildObject(103, '+', record, message, fault));
    // The header text contains no NUL, so the first one found ends it and the image starts right
    // behind.
    size_t headerEnd = message.find('\0') + 1;
    // The cuts leave no image at all, three bytes of the four-byte base schema, and all but the
    // last byte.
    for (size_t cut : {headerEnd, headerEnd + 3, message.size() - 1}) {
        CConfigMessage::Parsed parsed = CConfigMessage::ParseObject(message.substr(0, cut), kTestClass,
                                                                    CConfigMessage::Identity::kFromHeader);
        EXPECT_FALSE(parsed.record) << cut;
        // The class is known from the header before the image is read, so it is reported although
        // the record is dropped.
        EXPECT_EQ(parsed.cls, RUNTIME_CLASS(CTestRecord));
        ASSERT_TRUE(parsed.fault) << cut;
        EXPECT_EQ(parsed.fault->cause, CArchiveException::endOfFile);
    }
    // A header without its NUL has no image at all.
    EXPECT_TRUE(
        CConfigMessage::ParseObject("103 1 + CTestRecord ", kTestClass, CConfigMessage::Identity::kFromHeader)
            .fault);
}

TEST(ConfigMessageTest, SendsNothingOfAnImageThatFailed) {
    CFailingRecord record;
    // Old content in the buffer shows that a failure empties it; otherwise bytes of an earlier
    // message or half an image could be sent.
    std::string message = "left over";
    CConfigMessage::Fault fault;
    EXPECT_FALSE(CConfigMessage::BuildObject(100, '+', record, message, fault));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(fault.cause, CArchiveException::genericException);
}

}  // namespace
