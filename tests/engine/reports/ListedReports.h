// The reports a running engine lists (136), as a configuration program reads them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared/records/RecordClasses.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/core/ConfigProgram.h"

// Asks for the list with 136 and rebuilds each 33 answer as a report of the class its text names.
inline std::vector<std::unique_ptr<CReport>> ListReports(CConfigProgram& admin) {
    std::vector<std::unique_ptr<CReport>> reports;
    admin.Text("136");
    // The list has no end mark here: a quiet 500 or another kind of frame ends it, and that frame
    // is consumed.
    for (auto frame = admin.NextStarting("33 ", 5000); frame; frame = admin.Next(500)) {
        std::string text = CConfigProgram::TextOf(frame);
        size_t plus = text.find(" + ");
        if (!text.starts_with("33 ") || plus == std::string::npos) break;
        // Drops the closing blank too: "33 5 + CReportX " has plus 4 and size 16, so 8 characters
        // from 7.
        std::string cls = text.substr(plus + 3, text.size() - plus - 4);
        reports.push_back(CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls)));
    }
    return reports;
}
