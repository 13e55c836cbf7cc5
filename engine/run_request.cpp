#include "engine/run_request.h"

#include "engine/working_state.h"

namespace velmora {

namespace {
    constexpr const char* kModeNames[] = { "gray", "reduce", "histogram", "tiles" };
} // namespace

RunRequest RunRequest::fromSettings(const RunSettings& s)
{
    RunRequest r;
    r.mode = s.mode;
    r.outputDir = s.Dir;
    r.basename = s.basename;
    r.factor = wholeNumber(s.minimizescale);
    r.scaling = wholeNumber(s.scalling);
    r.cropX = wholeNumber(s.cropX);
    r.cropY = wholeNumber(s.cropY);
    r.zoomMax = wholeNumber(s.zoommax);
    r.log = s.log;
    r.endReport = s.EndReport;
    r.firstIndex = s.firstIndex;
    return r;
}

RunSettings RunRequest::toSettings() const
{
    RunSettings s;
    s.mode = mode;
    s.Dir = outputDir;
    s.basename = basename;
    s.minimizescale = std::to_string(factor);
    s.scalling = std::to_string(scaling);
    s.cropX = std::to_string(cropX);
    s.cropY = std::to_string(cropY);
    s.zoommax = std::to_string(zoomMax);
    s.log = log;
    s.EndReport = endReport;
    s.firstIndex = firstIndex;
    return s;
}

const char* modeName(RunMode mode) { return kModeNames[static_cast<int>(mode)]; }

bool modeFromName(std::string_view name, RunMode& mode)
{
    for (int m = 0; m < 4; ++m) {
        if (name == kModeNames[m]) {
            mode = static_cast<RunMode>(m);
            return true;
        }
    }
    return false;
}

} // namespace velmora
