/*
 * Dials, hangs up, asks for the link's state and lists entries by running configured commands,
 * which are read afresh on each call. An entry's details go to the command in its environment, and
 * its exit decides success. The last dialled entry, recent states and the last list are shared
 * between threads under one mutex, which is not held while a command runs, so a slow command does
 * not block calls that need only the remembered values.
 */
#include "platform/link/CommandDialBackEnd.h"

#include <strings.h>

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

DialCommands DialCommands::Read(const std::function<std::string(const char* name)>& value) {
    // Filled by position, so kNames must keep the order of the struct's fields.
    return {value(kNames[0]), value(kNames[1]), value(kNames[2]), value(kNames[3])};
}

bool DialCommands::IsCommandName(std::string_view name) {
    for (const char* command : kNames) {
        std::string_view known(command);
        // Lengths are compared first: a string_view need not end in a null, and a bare prefix such
        // as the first half of a name must not match.
        if (name.size() == known.size() && strncasecmp(name.data(), command, known.size()) == 0) return true;
    }
    return false;
}

// Only one entry is remembered as dialled: after A and then B are dialled, A counts as down when
// there is no status command. The states of all entries are dropped, since a dial or hang-up may
// change any of them.
void CommandDialBackEnd::Forget(const DialEntry& entry, bool dialledUp) {
    std::lock_guard lock(m_mutex);
    m_dialledUpEntry = entry.name;
    m_dialledUp = dialledUp;
    m_states.clear();
}

bool CommandDialBackEnd::Dial(const DialEntry& entry, const std::atomic<bool>& cancel, DialFailure& failure) {
    DialCommands commands = m_readCommands();
    // Down from the start, so a failed or cancelled attempt leaves no earlier success standing.
    Forget(entry, false);
    if (commands.dial.empty()) {
        failure = {"No dial command is set.", 1};
        return false;
    }
    // The password goes on standard input only: the environment and argv are readable by others.
    LinkCommandResult result = LinkCommand::Run(commands.dial, EntryEnvironment(entry), entry.password + "\n",
                                                m_dialLimitMs, &cancel);
    // Forgetting again also drops any state that another thread stored while the command ran.
    if (result.Succeeded()) {
        Forget(entry, true);
        return true;
    }
    failure.code = result.ShellStatus();
    failure.text = result.LastLine();
    // A timeout replaces whatever the command printed. Otherwise its last line is kept, and the
    // signal or exit status is named only when that line is empty. The limit is cut to whole
    // seconds: 1500 ms reads as 1 s.
    if (result.timedOut)
        failure.text = "Dial command did not finish within " + std::to_string(m_dialLimitMs / 1000) + " s";
    else if (failure.text.empty() && result.status < 0)
        failure.text = "Dial command was ended by signal " + std::to_string(result.signal);
    else if (failure.text.empty())
        failure.text = "Dial command exited with status " + std::to_string(result.status);
    return false;
}

void CommandDialBackEnd::HangUp(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    // Done even without a hang-up command, so State then answers down unless a status command says
    // otherwise.
    Forget(entry, false);
    if (commands.hangUp.empty()) return;
    LinkCommand::Run(commands.hangUp, EntryEnvironment(entry), entry.password + "\n", m_otherLimitMs);
}

LinkState CommandDialBackEnd::State(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    // Without a dial command the state is unknown, even if a status command is set.
    if (commands.dial.empty()) return LinkState::unknown;
    int64_t now = NowMs();
    {
        std::lock_guard lock(m_mutex);
        if (commands.status.empty())
            return m_dialledUp && m_dialledUpEntry == entry.name ? LinkState::up : LinkState::down;
        auto known = m_states.find(entry.name);
        if (known != m_states.end() && now - known->second.at < kStatusReuseMs) return known->second.state;
    }
    LinkCommandResult result =
        LinkCommand::Run(commands.status, EntryEnvironment(entry), entry.password + "\n", m_otherLimitMs);
    LinkState state = result.Succeeded() ? LinkState::up : LinkState::down;
    std::lock_guard lock(m_mutex);
    // Stamped with the time taken before the command ran, so a slow command's answer has already
    // used up part of its reuse time.
    m_states[entry.name] = {state, now};
    return state;
}

std::vector<std::string> CommandDialBackEnd::ListEntries(const DialEntry& entry) {
    DialCommands commands = m_readCommands();
    std::vector<std::string> names;
    if (commands.list.empty()) {
        if (!entry.name.empty()) names.push_back(entry.name);
        return names;
    }
    int64_t now = NowMs();
    {
        std::lock_guard lock(m_mutex);
        if (m_haveList && now - m_listedAt < kStatusReuseMs) return m_listed;
    }
    LinkCommandResult result = LinkCommand::Run(commands.list, EntryEnvironment(entry), "", m_otherLimitMs);
    // A failure gives an empty list and is not remembered, so the next call runs the command
    // again.
    if (!result.Succeeded()) return names;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Trailing carriage returns and spaces go, in any mix, and lines left empty are dropped;
        // leading spaces stay part of the name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    std::lock_guard lock(m_mutex);
    m_listed = names;
    m_listedAt = now;
    m_haveList = true;
    return names;
}
