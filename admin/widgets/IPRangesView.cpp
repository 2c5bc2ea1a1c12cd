/*
 * Fills the range editor from the item's records and wires it both ways: its add and remove
 * signals become calls on the item's ranges, and the hints that reach OnUpdate then add, rewrite
 * or drop lines. The signal handlers change no line themselves. The ranges are looked up afresh
 * for each request, as the item may be missing by then.
 */
#include "admin/widgets/IPRangesView.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "admin/core/AdministrationItems.h"
#include "admin/core/HelpIds.h"
#include "admin/core/IPRangeRules.h"
#include "admin/widgets/IPRangeFields.h"
#include "admin/widgets/PageMessage.h"
#include "shared/records/DVMessage.h"
#include "shared/records/IPMask.h"

namespace {

constexpr const char* kExamples =
    "Examples:\nLower: 192.168.0.0; Upper: 192.168.0.255, 192.168.0.0-192.168.0.255\nLower: 192.168.0.12; "
    "Upper: 192.168.0.16, 192.168.0.12-192.168.0.16";
constexpr const char* kPurpose =
    "Enter the IP ranges that are allowed to access or use Brackenfold.\nThis security option is used to "
    "prevent unauthorized access.  If empty, Brackenfold accepts requests from any IP address.";

}  // namespace

CIPMasksView::CIPMasksView(const ViewContext& context)
    : CDVFormView(context, help_id::kIPRanges), m_fields(new CIPRangeFields(ip_ranges::kInvalidRange, this)) {
    auto* layout = new QVBoxLayout(this);
    auto* purpose = new QLabel(kPurpose, this);
    purpose->setWordWrap(true);
    layout->addWidget(purpose);
    layout->addWidget(m_fields, 1);
    layout->addWidget(new QLabel(kExamples, this));
    if (CDVIPRanges* ranges = Ranges())
        for (const auto& record : ranges->Records())
            m_fields->AddLine(static_cast<const CIPMask&>(*record));
    m_fields->ApplyButtonRules();
    connect(m_fields, &CIPRangeFields::addRequested, this,
            [this](const std::string& lower, const std::string& upper) {
                if (!Ranges()) return;
                Ranges()->AddMask(lower, upper);
                m_fields->ClearFields();
            });
    connect(m_fields, &CIPRangeFields::removeRequested, this, [this](uint32_t identity) {
        // DeleteMask needs the record, while the line holds just its identity; an identity that
        // has no record any more is ignored.
        if (CDVObject* mask = Ranges() ? Ranges()->FindRecord(identity) : nullptr)
            Ranges()->DeleteMask(*mask);
    });
}

// Null both when there is no item and when the item is of another type, so callers test the
// result.
CDVIPRanges* CIPMasksView::Ranges() const {
    return dynamic_cast<CDVIPRanges*>(Item());
}

void CIPMasksView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    if (data.item != Item() || !Item()) return;
    switch (hint) {
        case HINT_IP_MASK_ADDED:
            if (!data.record) return;
            m_fields->AddLine(static_cast<const CIPMask&>(*data.record));
            // Take is given the count with the new line included, so AddLine has to come first.
            // The message waits for the event loop, so its modal box does not run inside the hint;
            // with the view as context, the timer call is dropped if the view goes.
            if (ip_ranges::CPrivateRangesNote::Take(m_fields->LineCount()))
                QTimer::singleShot(0, this, [this] {
                    SayOnPage(this, ip_ranges::kPrivateRangesEntered, QMessageBox::Information);
                });
            break;
        case HINT_IP_MASK_CHANGED:
            if (data.record) m_fields->SetLine(static_cast<const CIPMask&>(*data.record));
            break;
        case HINT_IP_MASK_DELETED:
            if (data.message) m_fields->RemoveLine(data.message->Identity());
            break;
        default:
            return;
    }
    m_fields->ApplyButtonRules();
}
