/*
 * Edits a list of IP ranges on either of two pages, with one body shared by both. The body fills
 * the fields from the list, and from then on an add or a remove changes the list and the displayed
 * lines together. The flag pointer decides whether the page has a switch: with a null pointer the
 * box is hidden and Write does nothing. The switch reaches the record only through Write, unlike
 * the ranges.
 */
#include "admin/widgets/ProxyIPRanges.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "admin/core/IPMaskList.h"
#include "admin/core/IPRangeRules.h"
#include "admin/core/ProxyPagePlan.h"
#include "admin/widgets/IPRangeFields.h"
#include "shared/records/Proxy.h"

namespace {

constexpr const char* kOwnRangesText =
    "Enter the IP ranges that are allowed to use this proxy server.  When the box above is not checked, "
    "the global IP Ranges under Administration apply.";
constexpr const char* kExcludedText =
    "Enter the IP ranges that to be excluded from use.  When requests for IP addresses are made, Brackenfold "
    "will not issue any IP addresses in any range specified here.";  // 345
constexpr const char* kExclusions = "Exclusions";                    // 347

// The proxy's own list: every record the program reads embeds a CIPMaskList.
CIPMaskList& OwnList(CProxy& proxy) {
    // A null or differently typed m_ipMasks is replaced by an empty list, which makes the
    // static_cast below valid. This happens while the page is constructed, so the record can
    // change before anything is shown.
    if (!dynamic_cast<CIPMaskList*>(proxy.m_ipMasks.get())) proxy.m_ipMasks = std::make_unique<CIPMaskList>();
    return static_cast<CIPMaskList&>(*proxy.m_ipMasks);
}

}  // namespace

void CIPRangesBody::Build(QWidget& page) {
    auto* layout = new QVBoxLayout(&page);
    m_check = new QCheckBox("Use these &IP Ranges instead of the global IP Ranges", &page);
    layout->addWidget(m_check);
    m_fields = new CIPRangeFields(ip_ranges::kInvalidAddress, &page);
    layout->addWidget(m_fields, 1);
    auto* text = new QLabel(m_useOwn ? kOwnRangesText : kExcludedText, &page);
    text->setWordWrap(true);
    layout->addWidget(text);
    if (m_useOwn) {
        m_check->setChecked(*m_useOwn != 0);
    } else {
        // The hidden box stays checked, so ApplyEnableRule leaves the fields usable.
        m_check->setChecked(true);
        m_check->hide();
    }
    m_list.SendAll([this](const CIPMask& mask) { m_fields->AddLine(mask); });
    QObject::connect(m_check, &QCheckBox::toggled, m_fields, [this] { ApplyEnableRule(); });
    QObject::connect(m_fields, &CIPRangeFields::addRequested, m_fields,
                     [this](const std::string& lower, const std::string& upper) {
                         auto mask = std::make_unique<CIPMask>(lower, upper);
                         const CIPMask& shown = *mask;
                         m_fields->AddLine(shown);
                         m_list.Add(std::move(mask));
                         m_fields->ClearFields();
                     });
    QObject::connect(m_fields, &CIPRangeFields::removeRequested, m_fields, [this](uint32_t identity) {
        CIPMask key;
        key.SetId(identity);
        uint32_t removed;
        // The line goes only when the list reports the removal, so the display never drops a range
        // that the list still holds.
        if (m_list.Remove(key, removed)) m_fields->RemoveLine(identity);
    });
    // toggled was connected after setChecked, so the first state has to be applied by hand.
    ApplyEnableRule();
}

void CIPRangesBody::ApplyEnableRule() {
    m_fields->SetUsable(m_check->isChecked());
}

void CIPRangesBody::Write() {
    // m_check is null until Build has run, so a page that was never built leaves the flag as it
    // was.
    if (m_useOwn && m_check) *m_useOwn = m_check->isChecked() ? 1 : 0;
}

CProxyIPRanges::CProxyIPRanges(CProxy& proxy, QWidget* parent)
    : CSAPrefsSubDlg(proxy_page::kIPRanges, parent), m_body(OwnList(proxy), &proxy.m_ownIpMasksOn) {
    setWindowTitle("IP Ranges");
}

CProxyIPRangesTab::CProxyIPRangesTab(CIPMaskList& excluded, QWidget* parent)
    : CPropertyPage(proxy_page::kIPRanges, parent), m_body(excluded, nullptr) {
    setWindowTitle(kExclusions);
}
