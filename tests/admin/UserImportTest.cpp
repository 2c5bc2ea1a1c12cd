// Importing users from a delimited file without a display: the splitting rule, the columns mapped
// by their headers, and what an import sends for a file against the users and groups listed.
#include <gtest/gtest.h>

#include <QLocale>
#include <array>

#include "admin/core/ImportUsersFields.h"
#include "admin/core/ImportUsersMapping.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserImportPlan.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "tests/platform/TempRoot.h"

using namespace trevallo;

namespace {

// The separator depends on the text gathered so far: "Staff" and "Sales" give "Staff|Sales", and
// an empty list gives an empty text.
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "|") + name;
    return text;
}

// A message as the tables spell it: a text as sent, a user as "code ID [groups]", a group as
// "code name {members}".
std::string Describe(const UserImportMessage& message) {
    // A message without a record has a null pointer here. Both casts then yield null, and the
    // function falls through to the message's text.
    if (auto* user = dynamic_cast<const CUser*>(message.record.get()))
        return Format("%d %s [%s]", message.code, user->m_userId.c_str(), Join(user->m_groups).c_str());
    if (auto* group = dynamic_cast<const CUserGroup*>(message.record.get()))
        return Format("%d %s {%s}", message.code, group->m_name.c_str(), Join(group->m_members).c_str());
    // A record of neither class gets a fixed text that no table row expects, so the comparison
    // fails visibly.
    return message.record ? "record of another class" : message.text;
}

// The lines keep the plan's order, so comparing them also checks the order in which messages are
// sent.
std::vector<std::string> Describe(const UserImportPlan& plan) {
    std::vector<std::string> lines;
    for (const UserImportMessage& message : plan.messages)
        lines.push_back(Describe(message));
    return lines;
}

// The ID must match in case, which lets a test tell "Alice" from the file's "aLiCe". The record
// belongs to the plan, so the pointer is good only while the plan lives. Null means no such user
// was sent.
const CUser* SentUser(const UserImportPlan& plan, const std::string& userId) {
    for (const UserImportMessage& message : plan.messages)
        if (auto* user = dynamic_cast<const CUser*>(message.record.get()); user && user->m_userId == userId)
            return user;
    return nullptr;
}

// The engine's list: Alice in Staff, Staff listing her.
class UserImport : public ::testing::Test {
  protected:
    UserImport() {
        // The default locale decides how the completion text groups its counts, as in "1,234". It
        // holds for the whole process, so the destructor sets it back to the system's for the
        // tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto alice = std::make_unique<CUser>();
        alice->m_userId = "Alice";
        alice->m_password = "old";
        alice->m_fullName = "Alice Archer";
        alice->m_groups = {"Staff"};
        // Taken before the move, since alice is null afterwards. The object itself stays where it
        // is, owned by m_users, so the pointer is valid as long as that list keeps it.
        m_alice = alice.get();
        m_users.push_back(std::move(alice));
        auto staff = std::make_unique<CUserGroup>();
        staff->m_name = "Staff";
        // Membership is stored on both sides, in the user's groups and in the group's members. The
        // fixture has to keep the two in step, or an import would start from a list that
        // contradicts itself.
        staff->m_members = {"Alice"};
        m_groups.push_back(std::move(staff));
    }
    ~UserImport() override { QLocale::setDefault(QLocale::system()); }

    // The file imported with the columns its first line maps.
    UserImportPlan Import(const std::string& file, bool header = true) {
        // The first line is read twice: LoadColumns takes the column names from it, and
        // PlanUserImport gets the whole file again. The header flag decides whether that line is
        // then passed over or imported as a user.
        CImportUsersMapping mapping;
        mapping.LoadColumns(file);
        mapping.SetFirstLineIsHeader(header);
        return PlanUserImport(file, mapping, m_users, m_groups);
    }

    ImportRecords m_users;
    ImportRecords m_groups;
    const CUser* m_alice;
};

// A field that starts with a quote runs to the next quote, commas included, and what follows up to
// the comma is dropped. An empty line has no fields at all, while ",a" has an empty one before its
// comma and a lone quote gives one empty field.
TEST(ImportSplitting, Table) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"Archer, Alice\",alice", {"Archer, Alice", "alice"}},
        {"a,b,", {"a", "b"}},  // a last comma starts no field
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"", {}},
        {"\"open,x", {"open", "x"}},  // no closing quote: the field ends at the comma
        {"\"open", {"open"}},
        {"\"ab\"junk,c", {"ab", "c"}},  // after the closing quote up to the comma is dropped
        {"\"a\"\"b\",c", {"a", "c"}},   // doubled quotes are no escape
        {"\"\",x", {"", "x"}},
        {" \"a,b\"", {" \"a", "b\""}},  // quoted only when the quote comes first
        {"\"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitImportLine(c.line), c.fields) << c.line;
}

TEST(ImportSplitting, KeepsTheFirstHundredFields) {
    std::string line;
    // Counts up to and including 100, which makes 101 fields. The last, "100", is the one that
    // must be cut off.
    for (int i = 0; i <= 100; ++i)
        line += (i ? "," : "") + std::to_string(i);
    std::vector<std::string> fields = SplitImportLine(line);
    ASSERT_EQ(fields.size(), 100u);
    EXPECT_EQ(fields.front(), "0");
    EXPECT_EQ(fields.back(), "99");
}

// A line ends at LF, and a CR just before it goes too. The last line counts even without a line
// end, but a final line end starts no further line. Bytes that are not valid UTF-8 are read as
// Latin-1 and converted: F6 becomes C3 B6.
TEST(ImportSplitting, FileLines) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}},                                          // a lone CR is no line end
        {"j\xC3\xB6rg\n", {"j\xC3\xB6rg"}},                            // UTF-8
        {"\xEF\xBB\xBFUser ID\n", {"User ID"}},                        // its byte-order mark dropped
        {"j\xF6rg,\xE9t\xE9\r\n", {"j\xC3\xB6rg,\xC3\xA9t\xC3\xA9"}},  // not UTF-8: Latin-1
        {"\xC3", {"\xC3\x83"}},                                        // a cut sequence is not UTF-8
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportFileLines(c.bytes), c.lines) << c.bytes;
}

// Apart from case the header has to match in full: a trailing space or a missing inner one leaves
// the column unmapped. One row expects "Audit Authorization Failures" to be the last field, so a
// field added after it would break that row.
TEST(ImportMapping, HeadersMapWithoutCase) {
    struct Case {
        const char* header;
        int field;
    } cases[] = {
        {"User ID", kImportUserId},
        {"user id", kImportUserId},
        {"PASSWORD", kImportPassword},
        {"gRoUp", kImportGroup},
        {"user must change password at next login", kImportMustChangePassword},
        {"Audit Authorization Failures", kImportFieldCount - 1},
        {"User ID ", kImportNoField},
        {"UserID", kImportNoField},
        {"", kImportNoField},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportFieldOfHeader(c.header), c.field) << c.header;
}

TEST(ImportMapping, RowsOfTheFirstLineAndTheirChoices) {
    CImportUsersMapping mapping;
    mapping.LoadColumns("Notes,user id,PASSWORD,Group\r\nx,bob,pw,Sales\r\n");
    // A column with an unknown header still gets a row, marked kImportNoField, so row numbers stay
    // equal to the positions of the columns in the file.
    EXPECT_EQ(mapping.Fields(),
              (std::vector<int>{kImportNoField, kImportUserId, kImportPassword, kImportGroup}));
    EXPECT_EQ(mapping.Rows()[1].column, "user id");
    EXPECT_EQ(mapping.MapToText(1), "User ID");
    EXPECT_EQ(mapping.MapToText(0), "");
    EXPECT_TRUE(mapping.HasMapping());

    std::vector<std::string> choices = CImportUsersMapping::Choices();
    // Entry 0 is the empty choice, so a field's entry is its number plus one. ChoiceOf and Choose
    // both speak in these entries, not in field numbers.
    ASSERT_EQ(choices.size(), size_t{kImportFieldCount} + 1);
    EXPECT_EQ(choices[0], "");
    EXPECT_EQ(choices[kImportDescription + 1], "Description");
    EXPECT_EQ(mapping.ChoiceOf(0), 0);
    EXPECT_EQ(mapping.ChoiceOf(2), kImportPassword + 1);

    mapping.Choose(0, kImportDescription + 1);
    EXPECT_EQ(mapping.MapToText(0), "Description");
    for (size_t row = 0; row < mapping.Rows().size(); ++row)
        mapping.Choose(row, 0);  // the empty entry unmaps
    EXPECT_FALSE(mapping.HasMapping());
}

// A batch opens with 125 and closes with 126. Between them 102 adds a user, 103 changes one, 106
// creates a group and 124 puts a user into a group that exists. A new group's 106 already names
// its first member, so "a,Sales" needs no 124, but "b,Sales" on the next line does. Group messages
// come before the user's own.
TEST_F(UserImport, Plans) {
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, because one row has a NUL inside. That row
        // passes its length, 28, to the constructor, which would otherwise stop at the NUL; a
        // change to its text must change the number too.
        std::string file;
        std::vector<std::string> messages;
        std::array<int64_t, 4> counts;  // added, modified, skipped, groups created
    } cases[] = {
        {"a duplicate without case is skipped",
         "User ID\nbob\nBOB\n",
         {"125", "102 bob []", "126"},
         {1, 0, 1, 0}},
        {"a new group on three lines is made once",
         "User ID,Group\na,Sales\nb,Sales\nc,Sales\n",
         {"125", "106 Sales {a}", "102 a [Sales]", "124 \"Sales\" \"b\"", "102 b [Sales]",
          "124 \"Sales\" \"c\"", "102 c [Sales]", "126"},
         {3, 0, 0, 1}},
        {"a duplicate line joins no group twice",
         "User ID,Group\na,Sales\na,Sales\na,Other\n",
         {"125", "106 Sales {a}", "102 a [Sales]", "126"},
         {1, 0, 2, 1}},
        {"a listed group gets a new member by 124",
         "User ID,Group\ndave,Staff\n",
         {"125", "124 \"Staff\" \"dave\"", "102 dave [Staff]", "126"},
         {1, 0, 0, 0}},
        {"a member the group lists already is not sent again",
         "Group,User ID\nStaff,alice\n",
         {"125", "103 Alice [Staff]", "126"},
         {0, 1, 0, 0}},
        {"a Group column before the ID is kept for an existing user",
         "Group,Password,User ID\nSales,pw,ALICE\n",
         {"125", "106 Sales {Alice}", "103 Alice [Staff|Sales]", "126"},
         {0, 1, 0, 1}},
        {"lines without an ID send nothing", "User ID,Group\n,Sales\n\n", {"125", "126"}, {0, 0, 0, 0}},
        {"a line whose ID 124 cannot carry is skipped",
         "User ID,Group\nx\"y,Sales\nx\"y\n",
         {"125", "102 x\"y []", "126"},
         {1, 0, 1, 0}},
        {"so is one with a NUL",
         std::string("User ID,Group\nAlice\0x,Staff\n", 28),
         {"125", "126"},
         {0, 0, 1, 0}},
        {"several Group columns join each group once",
         "User ID,Group,Group,Group\nann,Staff,Sales,Staff\n",
         {"125", "124 \"Staff\" \"ann\"", "106 Sales {ann}", "102 ann [Staff|Sales]", "126"},
         {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows expect Sales to be created anew, so planning must leave the fixture's lists
        // as they were. Users are found without case but sent under their listed ID: "ALICE" goes
        // into Sales as "Alice".
        UserImportPlan plan = Import(c.file);
        EXPECT_EQ(Describe(plan), c.messages);
        // An ID with a quote is skipped only where a group would need it: x"y with Sales counts as
        // skipped, and the same ID without a group is added.
        EXPECT_EQ((std::array{plan.added, plan.modified, plan.skipped, plan.groupsCreated}), c.counts);
        // The completion code is the same even for a file whose lines sent nothing.
        EXPECT_EQ(plan.messageId, 389);
    }
}

TEST_F(UserImport, AnExistingUserKeepsItsIdentityAndGetsTheNewPassword) {
    UserImportPlan plan = Import("Password,User ID,Description\r\nn3w,aLiCe,moved\r\n");
    // The two batch codes enclose the single user, which is why the next check looks at message 1.
    ASSERT_EQ(plan.messages.size(), 3u);
    EXPECT_EQ(plan.messages[1].code, CFG_MODIFY_USER);
    const CUser* sent = SentUser(plan, "Alice");
    ASSERT_NE(sent, nullptr);
    // The sent record keeps the listed record's identity, which marks it as a change to that user
    // and not a new one. The ID keeps its listed spelling as well.
    EXPECT_EQ(sent->GetId(), m_alice->GetId());
    EXPECT_EQ(sent->m_password, "n3w");
    EXPECT_EQ(sent->m_description, "moved");
    EXPECT_EQ(sent->m_fullName, "Alice Archer");  // unmapped fields stay as they were
    EXPECT_EQ(sent->m_groups, std::vector<std::string>{"Staff"});
}

TEST_F(UserImport, FieldsAndFlags) {
    // Flags are read without case: "no", "FALSE" and "0" clear one, "Yes", "on" and "1" set it.
    // The names are Latin-1 bytes, so the user is looked up below by the UTF-8 spelling. A hex
    // escape takes in any hex digits after it; here the letters r and l end it.
    UserImportPlan plan = Import(
        "User ID,Real Name,Account Enabled,Allow Password Change,User Must Change Password at Next Login,"
        "Audit Enabled,Audit User Login,Audit Session Traffic\r\n"
        "j\xF6rg,J\xF6rg M\xFCller,no,FALSE,Yes,on,0,1\r\n");
    const CUser* sent = SentUser(plan, "j\xC3\xB6rg");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->m_fullName, "J\xC3\xB6rg M\xC3\xBCller");
    EXPECT_EQ(sent->m_enabled, 0);
    EXPECT_EQ(sent->m_mayChangePassword, 0);
    EXPECT_EQ(sent->m_mustChangePassword, 1);
    EXPECT_EQ(sent->m_audit, 1);
    EXPECT_EQ(sent->m_auditSwitches[CUser::kAuditUserLogin], 0);
    EXPECT_EQ(sent->m_auditSwitches[CUser::kAuditSessionTraffic], 1);
    EXPECT_EQ(sent->m_auditSwitches[CUser::kAuditUserLogout], 1);  // unmapped: a new user's default
}

TEST_F(UserImport, WithoutTheHeaderBoxTheFirstLineIsData) {
    CImportUsersMapping mapping;
    mapping.LoadColumns("bob,pw\ncarl,pw2\n");
    // Neither "bob" nor "pw" is a known header, so nothing maps by itself and the ID column has to
    // be chosen by hand. The second column stays unmapped.
    mapping.Choose(0, kImportUserId + 1);
    mapping.SetFirstLineIsHeader(false);
    UserImportPlan plan = PlanUserImport("bob,pw\ncarl,pw2\n", mapping, m_users, m_groups);
    EXPECT_EQ(Describe(plan), (std::vector<std::string>{"125", "102 bob []", "102 carl []", "126"}));
}

TEST_F(UserImport, CompletionCountsAreGrouped) {
    std::string file = "User ID,Group\n";
    // The count has to pass 999 for a grouping mark to appear. The users u0 to u1233 make 1,234
    // added and share one new group; the second u7 below is the one skipped line.
    for (int i = 0; i < 1234; ++i)
        file += "u" + std::to_string(i) + ",Many\n";
    file += "u7,Many\n";
    UserImportPlan plan = Import(file);
    EXPECT_EQ(plan.messageId, 389);
    EXPECT_EQ(plan.messageText, Format(kImportComplete, "1,234", "0", "1", "1"));
    EXPECT_EQ(plan.messages.front().text, "125");
    EXPECT_EQ(plan.messages.back().text, "126");
}

TEST_F(UserImport, WithoutAMappingNothingIsSent) {
    CImportUsersMapping mapping;
    mapping.LoadColumns("Name,Secret\nbob,pw\n");
    ASSERT_FALSE(mapping.HasMapping());
    // The mapping is checked before the file is opened: the second plan names a path that does not
    // exist and still gets 387, not 388. Not even the batch codes 125 and 126 are sent.
    UserImportPlan plans[] = {PlanUserImport("Name,Secret\nbob,pw\n", mapping, m_users, m_groups),
                              PlanUserImportFile("/nonexistent/users.csv", mapping, m_users, m_groups)};
    for (const UserImportPlan& plan : plans) {
        EXPECT_EQ(plan.messageId, 387);
        EXPECT_EQ(plan.messageText, kImportNeedsMapping);
        EXPECT_TRUE(plan.messages.empty());
    }
}

TEST_F(UserImport, AMissingFileSendsTheBatchCodesAlone) {
    TempRoot folder;
    std::string path = folder.Path() + "/gone.csv";
    CImportUsersMapping mapping;
    // The optional holds an error, so an empty one means success. After a failure the mapping has
    // no rows.
    std::optional<ImportFileError> error = mapping.LoadFile(path);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->messageId, 388);
    EXPECT_EQ(error->text, "Error opening \"" + path + "\".");
    EXPECT_TRUE(mapping.Rows().empty());

    // Gives the mapping an ID column, so that the plan gets past the mapping check and fails on
    // opening the file instead.
    mapping.LoadColumns("User ID\n");
    UserImportPlan plan = PlanUserImportFile(path, mapping, m_users, m_groups);
    EXPECT_EQ(plan.messageId, 388);
    EXPECT_EQ(plan.messageText, error->text);
    EXPECT_EQ(Describe(plan), (std::vector<std::string>{"125", "126"}));
}

TEST_F(UserImport, FromAFile) {
    TempRoot folder;
    std::string path = folder.Path() + "/users.csv";
    Spit(path, "Real Name,User ID,Group\r\n\"Bell, Bob\",bob,Sales\r\n");
    CImportUsersMapping mapping;
    // False is the good result here, as no error came back. The mapping is now filled from the
    // file's first line.
    ASSERT_FALSE(mapping.LoadFile(path));
    UserImportPlan plan = PlanUserImportFile(path, mapping, m_users, m_groups);
    EXPECT_EQ(Describe(plan), (std::vector<std::string>{"125", "106 Sales {bob}", "102 bob [Sales]", "126"}));
    ASSERT_NE(SentUser(plan, "bob"), nullptr);
    // The quotes kept the comma inside one field. Had the line been split there, the ID column
    // would have held " Bob" and the user would not have been found.
    EXPECT_EQ(SentUser(plan, "bob")->m_fullName, "Bell, Bob");
}

}  // namespace
