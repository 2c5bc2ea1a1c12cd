/*
 * Writes each text to the stream, flushes it and answers at once without reading input, so a run
 * without a user never waits.
 */
#include "client-setup/core/StreamPrompts.h"

#include "client-setup/core/SetupStrings.h"

CSetupPrompts::Answer CStreamPrompts::Ask(const std::string& text, Buttons buttons) {
    m_out << setup_text::kBoxCaption << ": " << text << std::endl;
    switch (buttons) {
        case kYesNo:
            return kNo;
        case kYesNoCancel:
            return kCancel;
        default:
            return kOk;
    }
}
