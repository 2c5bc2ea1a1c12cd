// Which pages the settings dialog of a proxy service shows, by the service's class, and on which
// page it opens: the page last closed on, by caption, for the program's whole run.
#pragma once

#include <string>
#include <vector>

class CProxy;

// What the dialog and its pages ask of a service's class.
struct ProxyTraits {
    bool portEditable;
    bool bindingPage;
    bool ipRangesPage;
    bool dhcpLike;
    bool portRange;

    static ProxyTraits Of(const CProxy& proxy);
};

namespace proxy_page {
constexpr int kGeneral = 286;
constexpr int kBinding = 314;
constexpr int kUsers = 304;
constexpr int kGroups = 305;
constexpr int kIPRanges = 291;
constexpr int kLogging = 302;
}  // namespace proxy_page

struct PlannedPage {
    int templateId;
    std::string caption;
    int parent;  // index in the plan of the page it sits below, -1 at the top
};

// Every page of the dialog in order: General, Binding, the service's pages, Users, Groups, IP
// Ranges, Logging.
std::vector<PlannedPage> PagesOf(const CProxy& proxy);

// The page the settings dialogs remember for the program's run.
class CProxyPageMemory {
  public:
    static void Remember(const std::string& caption);
    // The next dialog opens on its first page.
    static void Forget() { Remember({}); }
    static const std::string& Caption();
    // The page of the remembered caption; else the first page after General and Binding, or the
    // first page when nothing is remembered.
    static int StartPage(const std::vector<std::string>& captions, bool bindingPage);
};
