// What the report list needs of the engine: whose audit files a selection covers, the HTTP proxy
// services' names, where the audit files lie, the main thread, the configuration programs and a log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/reports/AuditGroup.h"

class CDVObject;

class IReportsContext {
  public:
    virtual ~IReportsContext() = default;

    // Every user ID of the user database, in its order.
    virtual std::vector<std::string> UserNames() = 0;
    // The members of a group; none for an unknown group.
    virtual std::vector<std::string> GroupMembers(const std::string& group) = 0;
    virtual WebNames GetWebNames() = 0;
    virtual std::string AuditFolder() = 0;
    virtual bool IsShuttingDown() = 0;
    // Runs `work` later on the main thread; dropped when the main thread has stopped taking work.
    virtual void PostToMainThread(std::function<void()> work) = 0;
    // Sends a record to every configuration program with `code` and '+'.
    virtual void Broadcast(const CDVObject& record, uint32_t code) = 0;
    // A line for the administrator in the reports' log; from the build's thread.
    virtual void Log(const std::string& text) = 0;
};
