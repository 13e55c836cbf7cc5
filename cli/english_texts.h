#pragma once

// The English of the engine's shown texts for velmora-batch, which speaks it without Qt: made at
// build time from the translation file the window loads (ui/translations/velmora_en.ts), so both
// programs say the same.
#include <cstddef>
#include <iterator>

namespace velmora {

struct EnglishText
{
    const char* id; // msg::idName()
    const char* text;
};

extern const EnglishText kEnglishTexts[];
extern const std::size_t kEnglishTextCount;

// Shows the engine's texts in English from now on (msg::installTranslation()).
void installEnglishTexts();
// Gives msg::englishText() and englishReasonText() their English, whatever the language shown.
void installEnglishOfTexts();

} // namespace velmora
