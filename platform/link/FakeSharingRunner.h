// A scripted sharing runner for tests: interfaces, forwarding and the table as plain fields, each
// nft step able to refuse.
#pragma once

#include "platform/link/SharingRunner.h"

class FakeSharingRunner final : public ISharingRunner {
  public:
    bool usable = true;
    bool refuseLoad = false;
    bool refuseDelete = false;
    bool forwarding = false;
    std::optional<std::string> table;  // the Internet interface of our loaded table
    int loads = 0;
    std::vector<SharingInterface> interfaces = {{"eth0", false}, {"eth1", false}, {"ppp0", true}};

    bool IsUsable() override { return usable; }
    bool LoadTable(const std::string& internetInterface, std::string& error) override {
        ++loads;
        if (refuseLoad) error = "Operation not permitted";
        if (!refuseLoad) table = internetInterface;
        return !refuseLoad;
    }
    bool DeleteTable(std::string& error) override {
        if (table && refuseDelete) {
            error = "Operation not permitted";
            return false;
        }
        table.reset();
        return true;
    }
    std::optional<bool> ReadForwarding() override { return forwarding; }
    bool WriteForwarding(bool on) override {
        forwarding = on;
        return true;
    }
    std::vector<SharingInterface> ListInterfaces() override { return interfaces; }
};
