#include "platform/link/CommandDialBackEnd.h"

#include <chrono>
#include <sstream>

#include "platform/link/LinkCommand.h"

namespace {

std::vector<std::pair<std::string, std::string>> EntryEnvironment(const DialEntry& entry) {
    return {{"DIAL_ENTRY", entry.name},
            {"DIAL_USER", entry.userId},
            {"DIAL_DOMAIN", entry.domain},
            {"DIAL_CALLBACK", entry.callbackNumber}};
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool CommandDialBackEnd::Dial(const DialEntry& entry, const std::atomic<bool>& cancel, std::string& error) {
    DialCommands commands = m_readCommands();
    m_haveState = false;
    if (commands.dial.empty()) {
        error = "No dial command is set.";
        return false;
    }
    // The password goes on standard input only: the environment and argv are readable by others.
    LinkCommandResult result = LinkCommand::Run(commands.dial, EntryEnvironment(entry), entry.password + "\n",
                                                m_dialLimitMs, &cancel);
    if (result.Succeeded()) {
        m_dialledUp = true;
        return true;
    }
    error = result.LastLine();
    if (result.timedOut)
        error = "Dial command did not finish within " + std::to_string(m_dialLimitMs / 1000) + " s";
    else if (error.empty())
        error = "Dial command exited with status " + std::to_string(result.status);
    return false;
}

void CommandDialBackEnd::HangUp(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    m_dialledUp = false;
    m_haveState = false;
    if (commands.hangUp.empty()) return;
    LinkCommand::Run(commands.hangUp, EntryEnvironment(entry), entry.password + "\n", m_otherLimitMs);
}

LinkState CommandDialBackEnd::State(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    if (commands.dial.empty()) return LinkState::unknown;
    if (commands.status.empty()) return m_dialledUp ? LinkState::up : LinkState::down;
    int64_t now = NowMs();
    if (m_haveState && now - m_lastStateAt < kStatusReuseMs) return m_lastState;
    LinkCommandResult result =
        LinkCommand::Run(commands.status, EntryEnvironment(entry), entry.password + "\n", m_otherLimitMs);
    m_lastState = result.Succeeded() ? LinkState::up : LinkState::down;
    m_lastStateAt = now;
    m_haveState = true;
    return m_lastState;
}

std::vector<std::string> CommandDialBackEnd::ListEntries(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    std::vector<std::string> names;
    if (commands.list.empty()) {
        if (!entry.name.empty()) names.push_back(entry.name);
        return names;
    }
    LinkCommandResult result = LinkCommand::Run(commands.list, EntryEnvironment(entry), "", m_otherLimitMs);
    if (!result.Succeeded()) return names;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}
