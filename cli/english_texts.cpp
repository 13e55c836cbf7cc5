/*
 * Finds a shown text's English by its id in kEnglishTexts and serves both msg hooks with that one
 * lookup; an id with no entry keeps its source text.
 */
#include "cli/english_texts.h"

#include "platform/messages.h"

#include <cstring>
#include <string>

namespace velmora {

namespace {

    std::string englishOf(const char*, const char* source, const char* id)
    {
        for (std::size_t i = 0; i < kEnglishTextCount; ++i)
            if (std::strcmp(kEnglishTexts[i].id, id) == 0)
                return kEnglishTexts[i].text;
        return source;
    }

} // namespace

void installEnglishTexts() { msg::installTranslation(englishOf); }

void installEnglishOfTexts() { msg::installEnglish(englishOf); }

} // namespace velmora
