#include "engine/run/plan.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/input/input_head.h"
#include "engine/ops/operations.h"
#include "engine/output/fate.h"
#include "engine/output/names.h"
#include "engine/run/batch_run.h"
#include "platform/messages.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmora {

namespace {

    inline constexpr std::size_t kBitCountAt = 28;

    std::uint64_t blocksOf(std::uint64_t size, std::uint64_t blockSize)
    {
        return (size + blockSize - 1) / blockSize * blockSize;
    }

    // Walks the run's inputs and tells each input's listing to the plan's sink as the run would
    // meet it.
    class Planner : OutputSink
    {
    public:
        Planner(const PlanRequest& request, FilePort& files, FolderSurvey& folders, PlanSink& sink)
            : m_request(request)
            , m_run(request.run)
            , m_op(operationOf(request.run.mode))
            , m_files(files)
            , m_folders(folders)
            , m_sink(sink)
        {
            m_totals.folder = m_run.outputDir.empty() ? "." : m_run.outputDir;
            m_totals.space = FolderSurvey::space(m_totals.folder);
            m_blockSize = m_totals.space ? m_totals.space->blockSize : 1;
            for (const std::string& path : request.inputs)
                if (const std::optional<FileId> id = files.identify(path))
                    m_inputs.push_back(*id);
            m_runRefused =
                m_run.existing == ExistingOutputs::Fail && !takenOutputNames(m_run, request.inputs, files).empty();
            // The run reads the template at its first input, before the input.
            if (m_op.needsTemplate && !request.inputs.empty()) {
                KeptMessage kept;
                if (const std::optional<Bytes> header =
                        ReadTemplate(m_request.startDir, m_request.programDir, m_files, kept))
                    m_templateSize = header->size();
                else
                    m_templateFailure = kept.last.value_or(ShownMessage{});
            }
        }

        PlanTotals run()
        {
            bool ended = false;
            for (std::size_t i = 0; i < m_request.inputs.size(); ++i) {
                PlannedInput in;
                in.number = m_request.numbers.empty() ? m_run.firstIndex + i : m_request.numbers[i];
                in.path = m_request.inputs[i];
                in.reached = !ended;
                if (ended)
                    m_sink.input(in);
                else if (!planInput(in, static_cast<std::int32_t>(i))) {
                    m_totals.exitStatus = 1;
                    ended = !m_request.keepGoing || m_templateFailure;
                }
            }
            // What the run makes once comes under the number after the last input's.
            m_input =
                m_request.numbers.empty() ? m_run.firstIndex + m_request.inputs.size() : m_request.numbers.back() + 1;
            if (!ended)
                listRunOutputs(m_run, *this);
            if (m_totals.exitStatus == 0 && m_totals.count.refused > 0)
                m_totals.exitStatus = 2;
            return m_totals;
        }

    private:
        // False when the input fails: it ends the run, but under --keep-going, and without a
        // template at its first input always.
        bool planInput(PlannedInput& in, std::int32_t position)
        {
            in.ends = !m_request.keepGoing || m_templateFailure;
            InputHead read;
            if (!m_templateFailure) {
                const std::string shown = shownPath(m_files, in.path, m_run.outputDir, m_request.startDir);
                read = lookAtInput(m_files, in.path, position, m_op.reads, shown);
                in.size = read.size;
                in.bits = readU16le(read.head, kBitCountAt);
            }
            if (const std::optional<ShownMessage> refusal = m_templateFailure ? m_templateFailure : read.refusal) {
                in.accepted = false;
                in.message = *refusal;
                m_sink.input(in);
                return false;
            }
            const StoredPicture picture = storedPicture(read.head, *in.size);
            in.width = static_cast<std::int32_t>(picture.width);
            in.height = static_cast<std::int32_t>(picture.height);
            in.form = storedFormText(read.head);
            in.bits = picture.foreign() ? picture.bits : in.bits;
            m_sink.input(in);

            m_inputCount = PlanCount{};
            InputFacts facts = factsOf(read.head, *in.size);
            facts.number = m_input = in.number;
            facts.path = in.path;
            facts.templateBytes = m_templateSize.value_or(0);
            m_op.list(m_run, facts, *this);
            m_sink.inputCount(in.number, m_inputCount);
            return true;
        }

        // What the run would do with `entry`: its fate by the existing-outputs rule, told instead
        // of done. False where the run stops the input's outputs: a refusal, but in a run that
        // ExistingOutputs::Fail refuses whole, where every output is told, for its count.
        bool output(const OutputEntry& entry) override
        {
            if (entry.toStdout)
                return true;
            if (entry.scope == OutputScope::Folder) {
                if (std::find(m_onceFolders.begin(), m_onceFolders.end(), entry.path) != m_onceFolders.end())
                    return true;
                m_onceFolders.push_back(entry.path);
            }
            PlannedOutput o;
            o.input = m_input;
            o.path = entry.path;
            const auto refuse = [&](const char* why, Fate fate) {
                o.fate = PlannedFate::Refused;
                o.why = why;
                o.message = refusalMessage(fate, entry);
                o.size.reset();
            };
            // A setting refuses before any file is touched: the name is not looked at.
            const NameState s = entry.refusal ? NameState{} : m_folders.look(o.path);
            const bool input = s.id && std::ranges::find(m_inputs, *s.id) != m_inputs.end();
            const Fate fate = fateOf(entry, m_run.existing, s, input);
            if (const char* why = refusalName(fate, entry)) {
                refuse(why, fate);
                // As the run says it, once before any input: the folder and why it takes no file.
                if (fate == Fate::NoFolder) {
                    const std::size_t slash = o.path.rfind(kPathSeparator);
                    const std::string folder = slash == std::string::npos ? std::string(".") : o.path.substr(0, slash);
                    o.message =
                        ShownMessage{ MessageId::OutputFolderUnusable, msg::text(MessageId::Confirm),
                                      (folder.empty() ? std::string("/") : folder) + ": " + reasonText(s.folderError) };
                }
            } else {
                o.fate = fate == Fate::Keep ? PlannedFate::Kept
                    : fate == Fate::Replace ? PlannedFate::Replaces
                                            : PlannedFate::New;
                o.replacedSize = fate == Fate::Write ? 0 : s.size;
                if (fate != Fate::Keep)
                    o.size = entry.size;
            }
            // Under ExistingOutputs::Fail a single name that holds a file refuses the whole run
            // before its first write: no output is made.
            if (m_runRefused && (o.fate == PlannedFate::New || o.fate == PlannedFate::Replaces))
                refuse("nothing written", Fate::Taken);
            m_inputCount.add(o, m_blockSize);
            m_totals.count.add(o, m_blockSize);
            m_sink.output(o);
            return fate != Fate::Setting && (o.fate != PlannedFate::Refused || m_runRefused);
        }

        void level(std::size_t n, std::size_t across, std::size_t down) override
        {
            m_sink.level({ m_input, n, across, down });
        }
        void margin(std::int32_t columns, std::int32_t rows) override { m_sink.margin({ m_input, columns, rows }); }

        const PlanRequest& m_request;
        const RunRequest m_run;
        const Operation& m_op;
        bool m_runRefused = false; // under ExistingOutputs::Fail, a name holds a file: nothing is written
        FilePort& m_files;
        FolderSurvey& m_folders;
        PlanSink& m_sink;
        std::vector<FileId> m_inputs;
        PlanTotals m_totals;
        PlanCount m_inputCount;
        std::uint64_t m_blockSize = 1;
        std::optional<std::size_t> m_templateSize;     // the template's header, as outputs copy it
        std::optional<ShownMessage> m_templateFailure; // why the run would find no template
        std::vector<std::string> m_onceFolders;        // the outputs made once a folder, planned
        std::uint64_t m_input = 0;                     // the number of the input whose listing is told
    };

} // namespace

void PlanCount::add(const PlannedOutput& o, std::uint64_t blockSize)
{
    switch (o.fate) {
    case PlannedFate::Refused:
        ++refused;
        return;
    case PlannedFate::Kept:
        ++kept;
        return;
    case PlannedFate::New:
        ++fresh;
        break;
    case PlannedFate::Replaces:
        ++replaced;
        replacedBytes += o.replacedSize;
        replacedBlocks += blocksOf(o.replacedSize, blockSize);
        break;
    }
    ++files;
    bytes += o.size.value_or(0);
    blocks += blocksOf(o.size.value_or(0), blockSize);
}

PlanTotals PlanRun(const PlanRequest& request, FilePort& files, FolderSurvey& folders, PlanSink& sink)
{
    return Planner(request, files, folders, sink).run();
}

} // namespace velmora
