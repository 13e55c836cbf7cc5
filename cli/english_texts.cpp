#include "cli/english_texts.h"

#include "platform/messages.h"

#include <cstring>
#include <string>

namespace velmora {

void installEnglishTexts()
{
    msg::installTranslation([](const char*, const char* source, const char* id) {
        for (std::size_t i = 0; i < kEnglishTextCount; ++i)
            if (std::strcmp(kEnglishTexts[i].id, id) == 0)
                return std::string(kEnglishTexts[i].text);
        return std::string(source);
    });
}

} // namespace velmora
