/*
 * Checks CDvInformation in three roles: as a stored image in two schemas, as a record received in
 * an object message, and as a collector of facts about the computer. Receive wraps an image in a
 * message header and parses it, so damaged images can be tried without a connection. The
 * collecting test works under a TempRoot and calls Collect on new records as the settings change
 * between calls.
 */
#include "shared/records/DvInformation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "shared/records/ConfigMessage.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 08 00 00 00 02 00 00 00 07 67 61 74 "
    "65 77 61 79 0b 31 39 32 2e 31 36 38 2e 30 2e 31 "
    "90 1f 00 00 01 00 00 00 02 00 00 00 0b 31 39 32 "
    "2e 31 36 38 2e 30 2e 31 08 31 30 2e 30 2e 30 2e "
    "31 0c 65 78 61 6d 70 6c 65 2e 74 65 73 74 03 31 "
    "31 30 02 32 35 01 31 ";
// Schema 1: no mail server settings.
constexpr const char* kSchemaOneImage =
    "01 00 00 00 08 00 00 00 01 00 00 00 07 67 61 74 "
    "65 77 61 79 0b 31 39 32 2e 31 36 38 2e 30 2e 31 "
    "90 1f 00 00 01 00 00 00 02 00 00 00 0b 31 39 32 "
    "2e 31 36 38 2e 30 2e 31 08 31 30 2e 30 2e 30 2e "
    "31 ";
// Offset in kImage of the four count bytes that the damaged-count test overwrites; a change to the
// fields before the addresses moves it.
constexpr size_t kAddressCount = 40;

void ExpectComputerFields(const CDvInformation& info) {
    EXPECT_EQ(info.m_hostName, "gateway");
    EXPECT_EQ(info.m_proxyAddress, "192.168.0.1");
    EXPECT_EQ(info.m_proxyPort, 8080);
    EXPECT_EQ(info.m_proxyRunning, 1);
    EXPECT_EQ(info.m_addresses, (std::vector<std::string>{"192.168.0.1", "10.0.0.1"}));
}

// An object message as the engine answers a monitor program's request for the computer's facts.
CConfigMessage::Parsed Receive(const std::string& image) {
    // The list of classes handed to the parser, here just the one under test.
    const CRuntimeClass* classes[] = {RUNTIME_CLASS(CDvInformation)};
    // The NUL between header and image is added as a character, since one inside the literal would
    // end the text there. The 9 in the header becomes the record's id in place of the one stored
    // in the image.
    std::string payload = std::string("2013 9 + CDvInformation ") + '\0' + image;
    return CConfigMessage::ParseObject(payload, classes, CConfigMessage::Identity::kFromHeader);
}

}  // namespace

TEST(DvInformation, ImageInFieldOrder) {
    CDvInformation info;
    info.SetId(8);
    info.m_hostName = "gateway";
    info.m_proxyAddress = "192.168.0.1";
    info.m_proxyPort = 8080;
    info.m_proxyRunning = 1;
    info.m_addresses = {"192.168.0.1", "10.0.0.1"};
    info.m_mailDomain = "example.test";
    info.m_popPort = "110";
    info.m_smtpPort = "25";
    info.m_logonType = "1";
    // Set to 1 here but 0 after loading, because this flag is not part of the image.
    info.m_mailServerFound = 1;
    EXPECT_TRUE(ImageIs(ImageOf(info), kImage));

    CDvInformation back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    ExpectComputerFields(back);
    EXPECT_EQ(back.m_mailDomain, "example.test");
    EXPECT_EQ(back.m_popPort, "110");
    EXPECT_EQ(back.m_smtpPort, "25");
    EXPECT_EQ(back.m_logonType, "1");
    EXPECT_EQ(back.m_mailServerFound, 0);
    EXPECT_TRUE(EveryCutIsRefused<CDvInformation>(Unhex(kImage)));
}

TEST(DvInformation, SchemaOneHasNoMailSettings) {
    CDvInformation back;
    // Stale texts show that loading the older schema clears the settings it lacks instead of
    // leaving them.
    back.m_mailDomain = back.m_popPort = back.m_smtpPort = back.m_logonType = "stale";
    ASSERT_TRUE(LoadImage(back, Unhex(kSchemaOneImage)));
    ExpectComputerFields(back);
    EXPECT_TRUE(back.m_mailDomain.empty());
    EXPECT_TRUE(back.m_popPort.empty());
    EXPECT_TRUE(back.m_smtpPort.empty());
    EXPECT_TRUE(back.m_logonType.empty());
    EXPECT_TRUE(EveryCutIsRefused<CDvInformation>(Unhex(kSchemaOneImage)));
}

TEST(DvInformation, AReceivedRecordNeedsDottedAddressesAndHonestCounts) {
    auto good = Receive(Unhex(kImage));
    ASSERT_NE(good.record, nullptr);
    EXPECT_EQ(good.record->GetId(), 9u);

    CDvInformation info;
    // One bad entry is enough to refuse the whole record, even when the address before it is fine.
    info.m_addresses = {"192.168.0.1", "gateway"};
    EXPECT_EQ(Receive(ImageOf(info)).record, nullptr);
    info.m_addresses = {""};
    EXPECT_EQ(Receive(ImageOf(info)).record, nullptr);

    // The bytes are little-endian. The first count is -1 as a signed number and the last is
    // 0x40000000, far more than the image could hold. A count of 3 is one too many, so the text
    // after the addresses, example.test, would be taken for a third one.
    for (const char* count : {"ff ff ff ff", "03 00 00 00", "00 00 00 40"}) {
        std::string image = Unhex(kImage);
        // Replaces four bytes with four, so everything after the count stays in place.
        image.replace(kAddressCount, 4, Unhex(count));
        auto parsed = Receive(image);
        EXPECT_EQ(parsed.record, nullptr) << count;
        EXPECT_TRUE(parsed.fault.has_value()) << count;
    }
}

namespace {

// The facts come from the proxy engine's settings, its running mutex and the mail server's files.
TEST(DvInformationCollect, ReadsTheProxyEngineAndTheMailServer) {
    TempRoot root;
    const std::string mailKey = "SYSTEM\\ControlSet001\\Services\\MDaemon";
    const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
    std::string program = root.Path() + "/mail/MDaemon.exe";
    std::filesystem::create_directories(root.Path() + "/mail");
    // The entries are written with and without spaces around the equals sign, and both forms must
    // be read. There is no SMTP entry, which the "kept" check below relies on.
    std::ofstream(root.Path() + "/mail/MDaemon.INI")
        << "[Domain]\nDomainName = example.test\n[Ports]\nPopIn=1110\n[Advanced]\nLogonType=2\n";

    CDvInformation bare;
    bare.Collect();
    char host[261] = {};
    // The buffer starts zeroed and its last byte is not offered, so the name ends in a NUL even if
    // it is cut.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(bare.m_hostName, host);
    EXPECT_EQ(bare.m_proxyPort, 80) << "no proxy settings";
    EXPECT_EQ(bare.m_proxyRunning, 0);
    EXPECT_EQ(bare.m_mailServerFound, 0);
    EXPECT_TRUE(bare.IsValid());

    // A port written as text is read as its number; the mail server is found by its start entry.
    registry::SetString(Hive::Users, CDvInformation::kProxySetupKey, "AcceptIP", "192.168.0.1");
    registry::SetString(Hive::Users, CDvInformation::kProxySetupKey, "Port", "8080");
    registry::SetString(Hive::LocalMachine, runKey, "MDaemon", program);
    // Collect reports the proxy as running while this mutex exists, so it has to stay alive across
    // the call.
    NamedMutex running("BrackenfoldEngineApp");
    CDvInformation info;
    info.m_smtpPort = "kept";
    info.Collect();
    EXPECT_EQ(info.m_proxyAddress, "192.168.0.1");
    EXPECT_EQ(info.m_proxyPort, 8080);
    EXPECT_EQ(info.m_proxyRunning, 1);
    EXPECT_EQ(info.m_mailServerFound, 1);
    EXPECT_EQ(info.m_mailDomain, "example.test");
    EXPECT_EQ(info.m_popPort, "1110");
    EXPECT_EQ(info.m_smtpPort, "kept") << "a value the file lacks is left as it was";
    EXPECT_EQ(info.m_logonType, "2");

    // The service entry wins over the start entry.
    registry::SetDword(Hive::Users, CDvInformation::kProxySetupKey, "Port", 3128);
    // The path leads to no file. The server still counts as found, but the domain stays empty,
    // which shows that Collect didn't fall back on the start entry's working path.
    registry::SetString(Hive::LocalMachine, mailKey, "ImagePath", root.Path() + "/nowhere/MDaemon.exe");
    CDvInformation other;
    other.Collect();
    EXPECT_EQ(other.m_proxyPort, 3128);
    EXPECT_EQ(other.m_mailServerFound, 1);
    EXPECT_TRUE(other.m_mailDomain.empty());
}

}  // namespace
