#include "fuzz/fuzz_decoder.h"

// Seeds: fuzz/make_seeds writes a few well-formed PNG files beside the BMP ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::decodeOne(data, size);
    return 0;
}
