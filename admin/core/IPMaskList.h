// The program's build of the IP-mask list that proxy services and DHCP scopes embed in their images:
// the same image as the engine's list, kept in memory only. Installed as the records' maker so that
// the services the engine sends can be read and sent back.
#pragma once

#include "shared/records/AddressRangeList.h"
#include "shared/records/IPMask.h"

class CIPMaskList : public CAddressRangeList<CIPMask> {
  public:
    CIPMaskList() : CAddressRangeList<CIPMask>(std::string(), {}) {}

    // Makes every record that embeds a list get one of these (once per process).
    static void InstallAsRecordMaker();
};
