/*
 * Hands each libFuzzer input to runOne() with the Tiles target.
 */
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::runOne(velmora::fuzz::Target::Tiles, data, size);
    return 0;
}
