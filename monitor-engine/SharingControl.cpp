/*
 * Converts between the sharing settings block and the record that monitors read and send, cutting
 * texts to the block's field size in both directions.
 */
#include "monitor-engine/SharingControl.h"

#include "shared/records/IcsConf.h"

std::string CapIcsText(std::string_view text) {
    // Without a NUL, find returns npos and the whole text is kept. A 300-byte text then ends up
    // with 255 bytes.
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, IcsBlock::kTextSize - 1));
}

CIcsConf MakeIcsConf(ISharingControl* sharing) {
    CIcsConf conf;
    IcsBlock block;
    // With a null pointer the block keeps its initial zero words and empty texts, and both adapter
    // lists stay empty.
    if (sharing) {
        sharing->GetConfiguration(block);
        conf.m_allAdapters = sharing->GetAdapterDescriptions();
        conf.m_otherAdapters = sharing->GetOtherAdapterDescriptions();
    }
    conf.m_words = block.words;
    conf.m_text = CapIcsText(block.text);
    conf.m_externalAdapter = CapIcsText(block.externalAdapter);
    conf.m_internalAdapter = CapIcsText(block.internalAdapter);
    return conf;
}

IcsBlock IcsBlockOf(const CIcsConf& conf) {
    IcsBlock block;
    block.words[0] = conf.m_words[CIcsConf::kSharingEnabled];
    block.words[1] = conf.m_words[CIcsConf::kShowTrayIcon];
    block.externalAdapter = CapIcsText(conf.m_externalAdapter);
    block.internalAdapter = CapIcsText(conf.m_internalAdapter);
    return block;
}
