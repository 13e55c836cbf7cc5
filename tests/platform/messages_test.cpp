#include "platform/messages.h"
#include "platform/ports.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace velmora {
namespace {

    constexpr auto kCount = static_cast<int>(MessageId::Count);

    // Puts the source texts back whatever a test installed.
    struct SourceTexts
    {
        ~SourceTexts()
        {
            msg::installTranslation([](const char*, const char* source, const char*) { return std::string(source); });
        }
    };

    TEST(MessagesTest, EveryIdHasItsOwnTextAndName)
    {
        std::set<std::string> names;
        for (int i = 0; i < kCount; ++i) {
            const auto id = static_cast<MessageId>(i);
            EXPECT_GT(std::strlen(msg::sourceText(id)), 0u) << i;
            EXPECT_STREQ(msg::text(id), msg::sourceText(id)) << i;
            names.insert(msg::idName(id));
        }
        EXPECT_EQ(names.size(), std::size_t(kCount));
        // One source text may stand for two ids; the id, not the text, says which.
        EXPECT_STREQ(msg::sourceText(MessageId::RunOver), "実行終了");
        EXPECT_STREQ(msg::idName(MessageId::RunOver), "RunOver");
    }

    TEST(MessagesTest, AnInstalledTranslationIsShownAndTheSourceStays)
    {
        SourceTexts restore;
        msg::installTranslation([](const char* context, const char* source, const char* id) -> std::string {
            EXPECT_STREQ(context, msg::kTranslationContext);
            if (std::string(id) == "RunOver")
                return "Run over";
            if (std::string(id) == "ReasonDiskFull")
                return "ディスクがいっぱいです";
            if (std::string(id) == "Confirm")
                return ""; // untranslated: the source is shown
            return source;
        });
        EXPECT_STREQ(msg::text(MessageId::RunOver), "Run over");
        EXPECT_STREQ(msg::sourceText(MessageId::RunOver), "実行終了");
        EXPECT_STREQ(msg::text(MessageId::Confirm), "確認");
        EXPECT_STREQ(msg::text(MessageId::ReadFailed), msg::sourceText(MessageId::ReadFailed));
        // Reasons are texts of the table like any other.
        EXPECT_EQ(reasonText(ENOSPC), "ディスクがいっぱいです");
        EXPECT_EQ(reasonText(fileerr::kInUse), "他のプロセスが使用中です");
    }

} // namespace
} // namespace velmora
