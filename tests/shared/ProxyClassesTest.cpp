/*
 * Checks the table of proxy classes against a list written out by hand. The lookups by class name,
 * by object and by menu command must all lead to the same table row, and an object created from
 * the row's class name must report the expected traits. Further tests hold the request, notice and
 * command codes free of duplicates and cover lookups that must find nothing.
 */
#include "shared/records/ProxyClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "shared/records/ConfigCodes.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/Proxy.h"
#include "shared/records/RecordClasses.h"

namespace {

// The class's five properties as the settings dialog reads them: port editable, Binding page,
// IP Ranges page, DHCP-like, port range.
struct Expected {
    const char* className;
    std::array<BOOL, 5> traits;
};
constexpr Expected kExpected[] = {
    {"CSocksProxy", {1, 1, 1, 0, 0}},       {"CTCPMapProxy", {1, 1, 1, 0, 0}},
    {"CTCPRangeMapProxy", {1, 1, 1, 0, 1}}, {"CUDPMapProxy", {1, 1, 1, 0, 0}},
    {"CUDPRangeMapProxy", {1, 1, 1, 0, 1}}, {"CDNSProxy", {0, 1, 1, 0, 0}},
    {"CRtspProxy", {1, 1, 1, 0, 0}},        {"CWWWProxy", {1, 1, 1, 0, 0}},
    {"CDHCPProxy", {0, 1, 1, 1, 0}},        {"CTelnetProxy", {1, 1, 1, 0, 0}},
    {"CPOP3Proxy", {1, 1, 1, 0, 0}},        {"CFTPProxy", {1, 1, 1, 0, 0}},
};

// Creates an object by its runtime class name and hands it to the caller, or gives null for an
// unknown name or a class that is no CProxy. The type is checked while the CObject pointer still
// owns the object, so a wrong one is freed here.
std::unique_ptr<CProxy> Make(const char* className) {
    const CRuntimeClass* cls = CRuntimeClass::FromName(className);
    if (!cls) return nullptr;
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!dynamic_cast<CProxy*>(object.get())) return nullptr;
    return std::unique_ptr<CProxy>(static_cast<CProxy*>(object.release()));
}

}  // namespace

TEST(ProxyClasses, EveryServiceClassOnceWithItsTraits) {
    RegisterRecordClasses();
    ASSERT_EQ(ProxyClasses().size(), std::size(kExpected));
    for (const Expected& expected : kExpected) {
        SCOPED_TRACE(expected.className);
        const ProxyClass* row = ProxyClassNamed(expected.className);
        ASSERT_NE(row, nullptr);
        std::unique_ptr<CProxy> proxy = Make(row->className);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(ProxyClassOf(*proxy), row);
        CProxy::Traits traits = proxy->GetTraits();
        // This form of std::equal takes its length from the expected side, so exactly five traits
        // are compared.
        EXPECT_TRUE(std::equal(expected.traits.begin(), expected.traits.end(), traits.begin()));
        EXPECT_EQ(ProxyClassOfNewCommand(row->newCommand), row);
    }
}

TEST(ProxyClasses, EachCodeNamesOneClassInEachDirection) {
    // Requests and notices get a set each because a number may serve once in both directions, as
    // 79 does below; within one set a second insert of a code fails the test.
    std::set<int32_t> requests, notices, commands;
    for (const ProxyClass& row : ProxyClasses()) {
        SCOPED_TRACE(row.className);
        for (int32_t code : {row.add, row.change, row.remove})
            EXPECT_TRUE(requests.insert(code).second) << code;
        for (int32_t code : {row.added, row.changed, row.deleted})
            EXPECT_TRUE(notices.insert(code).second) << code;
        EXPECT_TRUE(commands.insert(row.newCommand).second);
    }
    // Two that the list of a mixed direction would confuse: SOCKS's change request is the TCP
    // mapping's added notice.
    EXPECT_EQ(ProxyClassNamed("CSocksProxy")->change, 79);
    EXPECT_EQ(ProxyClassNamed("CTCPMapProxy")->added, 79);
    EXPECT_EQ(ProxyClassNamed("CWWWProxy")->add, CFG_ADD_WWW_PROXY);
    EXPECT_EQ(ProxyClassNamed("CWWWProxy")->added, CFG_WWW_PROXY_ADDED);
}

TEST(ProxyClasses, DerivedClassIsNotItsBase) {
    CFTPProxy ftp;
    // Stops the test on null, since the next line dereferences the row.
    ASSERT_NE(ProxyClassOf(ftp), nullptr);
    EXPECT_STREQ(ProxyClassOf(ftp)->className, "CFTPProxy");
    // The match is on the exact class: a plain CProxy has no row, and a longer name does not match
    // by its prefix.
    CProxy base;
    EXPECT_EQ(ProxyClassOf(base), nullptr);
    EXPECT_EQ(ProxyClassNamed("CTCPMapProxyX"), nullptr);
    EXPECT_EQ(ProxyClassOfNewCommand(32781), nullptr);
}
