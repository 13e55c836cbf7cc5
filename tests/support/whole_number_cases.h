#pragma once

// One table of field texts and the whole numbers they read as, shared by the engine's parser,
// velmora-batch's options and the window's fields, so that the three cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

namespace velmora::test {

struct WholeNumberCase
{
    const char* name;
    const char* text;
    std::optional<std::int32_t> value; // nothing: not a whole number
};

inline void PrintTo(const WholeNumberCase& c, std::ostream* os) { *os << c.name; }

inline constexpr std::optional<std::int32_t> kNotANumber;

// clang-format off
inline constexpr std::array kWholeNumberCases = {
    WholeNumberCase{ "Digits",              "3",                    3           },
    WholeNumberCase{ "PlusSign",            "+3",                   3           },
    WholeNumberCase{ "MinusSign",           "-3",                   -3          },
    WholeNumberCase{ "MinusZero",           "-0",                   0           },
    WholeNumberCase{ "LeadingZeros",        "007",                  7           },
    WholeNumberCase{ "SpacesAround",        "  3  ",                3           },
    WholeNumberCase{ "TabsAround",          "\t+3\t",               3           },
    WholeNumberCase{ "Largest",             "2147483647",           2147483647  },
    WholeNumberCase{ "Smallest",            "-2147483648",          -2147483647 - 1 },
    WholeNumberCase{ "OneOverLargest",      "2147483648",           kNotANumber },
    WholeNumberCase{ "OneUnderSmallest",    "-2147483649",          kNotANumber },
    WholeNumberCase{ "FarOverLargest",      "99999999999999999999", kNotANumber },
    WholeNumberCase{ "Empty",               "",                     kNotANumber },
    WholeNumberCase{ "OnlySpaces",          "   ",                  kNotANumber },
    WholeNumberCase{ "OnlyASign",           "-",                    kNotANumber },
    WholeNumberCase{ "PlusThenMinus",       "+-3",                  kNotANumber },
    WholeNumberCase{ "TwoSigns",            "++3",                  kNotANumber },
    WholeNumberCase{ "SpaceAfterSign",      "- 3",                  kNotANumber },
    WholeNumberCase{ "SpaceBetweenDigits",  "1 000",                kNotANumber },
    WholeNumberCase{ "TrailingLetter",      "3x",                   kNotANumber },
    WholeNumberCase{ "Word",                "three",                kNotANumber },
    WholeNumberCase{ "DecimalPoint",        "3.0",                  kNotANumber },
    WholeNumberCase{ "Hexadecimal",         "0x10",                 kNotANumber },
    WholeNumberCase{ "FullWidthDigit",      "\xEF\xBC\x93",         kNotANumber }, // U+FF13, a wide 3
};
// clang-format on

// The run the window and velmora-batch share for the table: tiles of 1 x 1 from a 4 x 4 picture,
// with the text as the zoom maximum. Level n has (5 - n)^2 tiles and the grid holds four levels,
// so every count from 0 to 4 levels gives a different number of files.
inline constexpr int kTilesSide = 4;
constexpr int tileCount(std::int32_t zoomMax)
{
    int n = 0;
    for (int level = 1; level <= zoomMax && level <= kTilesSide; ++level)
        n += (kTilesSide + 1 - level) * (kTilesSide + 1 - level);
    return n;
}
static_assert(tileCount(-1) == 0 && tileCount(1) == 16 && tileCount(3) == 29 && tileCount(2147483647) == 30);

} // namespace velmora::test
