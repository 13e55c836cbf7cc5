/*
 * Runs one shared table of texts through both readers: parseWholeNumber() gives no value for a
 * text it refuses, and wholeNumber() turns that refusal into 1.
 */
#include "engine/working_state.h"
#include "tests/support/whole_number_cases.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    using WholeNumberTest = ::testing::TestWithParam<WholeNumberCase>;

    TEST_P(WholeNumberTest, ReadsTheTextOrCountsItAsOne)
    {
        const WholeNumberCase& c = GetParam();
        EXPECT_EQ(parseWholeNumber(c.text), c.value);
        EXPECT_EQ(wholeNumber(c.text), c.value.value_or(1));
    }

    INSTANTIATE_TEST_SUITE_P(Texts, WholeNumberTest, ::testing::ValuesIn(kWholeNumberCases),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
