// Finds the mail or news server that the computer's mail programs use, for the first-start mail,
// news and POP3 services.
#pragma once

#include <string>

enum class MailServerKind { Outgoing, Incoming, News };

// The server's name, empty when none was found.
std::string DiscoverMailServer(MailServerKind kind);
