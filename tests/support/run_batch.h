#pragma once

#include <string>
#include <vector>

namespace velmora::test {

struct BatchResult
{
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Runs velmora-batch in `cwd` with the given arguments, capturing what it prints.
BatchResult runBatch(const std::string& cwd, const std::vector<std::string>& args);

} // namespace velmora::test
