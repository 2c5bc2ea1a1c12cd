// How Internet sharing is switched in the kernel: one nftables table of our own whose nat chain
// masquerades what leaves by the Internet interface, and IPv4 forwarding. No other table is
// touched. The real runner drives nft and /proc; tests give a scripted one.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SharingInterface {
    std::string name;
    bool pointToPoint = false;  // a dial-up or tunnel device: never the home side
};

class ISharingRunner {
  public:
    static constexpr const char* kTable = "quobrel_sharing";

    virtual ~ISharingRunner() = default;
    // nft answers and forwarding can be written.
    virtual bool IsUsable() = 0;
    // Loads the table in one transaction, replacing ours; false with the reason.
    virtual bool LoadTable(const std::string& internetInterface, std::string& error) = 0;
    // Deletes our table; true, changing nothing, when there is none.
    virtual bool DeleteTable(std::string& error) = 0;
    virtual std::optional<bool> ReadForwarding() = 0;
    virtual bool WriteForwarding(bool on) = 0;
    // This namespace's interfaces but loopback.
    virtual std::vector<SharingInterface> ListInterfaces() = 0;
};

// The `nft -f -` input: our table made if missing, deleted, and made anew, so that it replaces
// atomically.
std::string SharingTableScript(const std::string& internetInterface);
// Whether a text can be an interface name as the kernel takes one (and nft reads it quoted).
bool IsInterfaceName(const std::string& name);

class NftSharingRunner final : public ISharingRunner {
  public:
    bool IsUsable() override;
    bool LoadTable(const std::string& internetInterface, std::string& error) override;
    bool DeleteTable(std::string& error) override;
    std::optional<bool> ReadForwarding() override;
    bool WriteForwarding(bool on) override;
    std::vector<SharingInterface> ListInterfaces() override;
};
