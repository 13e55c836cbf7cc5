#include "engine/run_request.h"

#include "engine/working_state.h"

namespace velmora {

namespace {
    constexpr const char* kExistingNames[] = { "replace", "skip", "fail" };

    // The enumerator whose name, in the order of `names`, is `name`; false for none.
    template <class Enum, std::size_t N> bool fromName(const char* const (&names)[N], std::string_view name, Enum& out)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (name == names[i]) {
                out = static_cast<Enum>(i);
                return true;
            }
        }
        return false;
    }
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
    // The viewer page shows what the index describes: it comes with it.
    r.index = s.index || s.viewer;
    r.viewer = s.viewer;
    r.zoomMin = wholeNumber(s.zoommin);
    r.existing = s.existing;
    r.keepGoing = s.keepGoing;
    r.threads = s.threads;
    return r;
}

const char* existingName(ExistingOutputs existing) { return kExistingNames[static_cast<int>(existing)]; }

bool existingFromName(std::string_view name, ExistingOutputs& existing)
{
    return fromName(kExistingNames, name, existing);
}

} // namespace velmora
