#include "engine/run/plan.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/input/tiff_input.h"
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

    // Keeps what the run's checks would show instead of showing it.
    struct KeptMessages : MessagePort
    {
        std::optional<PlannedMessage> last;
        using MessagePort::show;
        void show(MessageId text, std::string_view caption, Owner, std::string_view detail) override
        {
            last = PlannedMessage{ std::string(caption), msg::text(text), std::string(detail) };
        }
    };

    std::uint64_t blocksOf(std::uint64_t size, std::uint64_t blockSize)
    {
        return (size + blockSize - 1) / blockSize * blockSize;
    }

    class Planner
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
        }

        PlanTotals run()
        {
            bool ended = false;
            for (std::size_t i = 0; i < m_request.inputs.size(); ++i) {
                PlannedInput in;
                in.number = m_request.numbers.empty() ? m_run.firstIndex + i : m_request.numbers[i];
                in.path = m_request.inputs[i];
                if (ended) {
                    in.reached = false;
                    m_sink.input(in);
                    continue;
                }
                if (!planInput(in, static_cast<std::int32_t>(i))) {
                    m_totals.exitStatus = 1;
                    ended = !m_request.keepGoing || m_templateFailed;
                }
            }
            if (!ended)
                planRunOutputs();
            if (m_totals.exitStatus == 0 && m_totals.count.refused > 0)
                m_totals.exitStatus = 2;
            return m_totals;
        }

    private:
        // False when the input fails: it ends the run, but under --keep-going.
        bool planInput(PlannedInput& in, std::int32_t position)
        {
            in.ends = !m_request.keepGoing;
            const auto refuse = [&](MessageId text) {
                in.accepted = false;
                in.message = { msg::text(MessageId::Confirm), msg::text(text), {} };
                m_sink.input(in);
                return false;
            };
            // The run reads the template at its first grayscale input, before the input, and
            // ends there without one, --keep-going or not.
            if (m_op.needsTemplate && !templateHeader()) {
                m_templateFailed = true;
                in.ends = true;
                in.accepted = false;
                in.message = *m_templateMessage;
                m_sink.input(in);
                return false;
            }
            const FileHandle file = m_files.openRead(in.path);
            if (!file)
                return refuse(MessageId::CannotOpenInput);
            if (const std::optional<FileId> id = m_files.identify(file))
                m_inputs.push_back(*id);
            if (const FileResult<std::uint64_t> size = m_files.size(file))
                in.size = *size;
            if (!in.size || *in.size > std::numeric_limits<std::uint32_t>::max())
                return refuse(MessageId::ReadFailed);
            Bytes head(std::min<std::uint64_t>(*in.size, kPlanHead));
            if (!m_files.readAll(file, head))
                return refuse(MessageId::ReadFailed);
            readTiffHead(m_files, file, *in.size, head);
            if (const std::optional<std::uint16_t> bits = readU16le(head, kBitCountAt))
                in.bits = *bits;
            // The run's own check, told what it would show.
            KeptMessages kept;
            const std::string shown = shownPath(m_files, in.path, m_run.outputDir, m_request.startDir);
            if (!CheckInput(position, head, *in.size, m_op.reads, kept, shown)) {
                in.accepted = false;
                in.message = kept.last.value_or(PlannedMessage{});
                m_sink.input(in);
                return false;
            }
            const StoredPicture picture = storedPicture(head, *in.size);
            in.width = static_cast<std::int32_t>(picture.width);
            in.height = static_cast<std::int32_t>(picture.height);
            in.form = storedFormText(head);
            in.bits = picture.foreign() ? picture.bits : in.bits;
            m_sink.input(in);

            m_inputCount = PlanCount{};
            InputFacts facts = inputFacts(head, *in.size);
            facts.number = in.number;
            facts.path = in.path;
            facts.templateBytes = m_templateSize.value_or(0);
            Listed listed(*this, in.number);
            m_op.list(m_run, facts, listed);
            m_sink.inputCount(in.number, m_inputCount);
            return true;
        }

        // What the run would do with `entry`: its fate by the existing-outputs rule, told instead
        // of done. False where the run stops the input's outputs: a refusal, but in a run that
        // ExistingOutputs::Fail refuses whole, where every output is told, for its count.
        bool planOutput(std::uint64_t input, const OutputEntry& entry)
        {
            if (entry.toStdout)
                return true;
            if (entry.scope == OutputScope::Folder) {
                if (std::find(m_onceFolders.begin(), m_onceFolders.end(), entry.path) != m_onceFolders.end())
                    return true;
                m_onceFolders.push_back(entry.path);
            }
            PlannedOutput o;
            o.input = input;
            o.path = entry.path;
            const auto refuse = [&](const char* why, MessageId text) {
                o.fate = PlannedFate::Refused;
                o.why = why;
                o.message = { msg::text(MessageId::Confirm), msg::text(text), {} };
            };
            if (entry.refusal) {
                // Refused before any file is touched: the name stays as it is.
                refuse(*entry.refusal == MessageId::BadFactor ? "factor" : "setting", *entry.refusal);
                emit(o);
                return false;
            }
            const NameState s = m_folders.look(o.path);
            const Fate fate = fateOf(entry, m_run.existing, s, s.id && isInput(*s.id));
            if (const char* why = refusalName(fate)) {
                refuse(why, refusalText(fate, entry));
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
            if (m_runRefused && (o.fate == PlannedFate::New || o.fate == PlannedFate::Replaces)) {
                refuse("nothing written", MessageId::OutputsExist);
                o.size.reset();
            }
            // The report's own refusals come under its own caption; one for an input, the run's.
            if (entry.kind == OutputKind::Report && o.fate == PlannedFate::Refused
                && o.why != std::string_view("input"))
                o.message.caption = msg::text(MessageId::ReportOpenCaption);
            emit(o);
            return o.fate != PlannedFate::Refused || m_runRefused;
        }

        void emit(const PlannedOutput& o)
        {
            m_inputCount.add(o, m_blockSize);
            m_totals.count.add(o, m_blockSize);
            m_sink.output(o);
        }

        // An input's listing, told to the plan's sink as the run would meet it.
        struct Listed : OutputSink
        {
            Planner& planner;
            std::uint64_t input;
            Listed(Planner& p, std::uint64_t number) : planner(p), input(number) { }
            bool output(const OutputEntry& entry) override { return planner.planOutput(input, entry); }
            void level(std::size_t n, std::size_t across, std::size_t down) override
            {
                planner.m_sink.level({ input, n, across, down });
            }
            void margin(std::int32_t columns, std::int32_t rows) override
            {
                planner.m_sink.margin({ input, columns, rows });
            }
        };

        // After the last input: what the run makes once, under the number after the last input.
        void planRunOutputs()
        {
            const std::uint64_t number =
                m_request.numbers.empty() ? m_run.firstIndex + m_request.inputs.size() : m_request.numbers.back() + 1;
            Listed listed(*this, number);
            listRunOutputs(m_run, listed);
        }

        // The template's header length, read once as the run reads it; nothing when it fails.
        std::optional<std::size_t> templateHeader()
        {
            if (!std::exchange(m_templateRead, true)) {
                KeptMessages kept;
                if (const std::optional<Bytes> header =
                        ReadTemplate(m_request.startDir, m_request.programDir, m_files, kept))
                    m_templateSize = header->size();
                else
                    m_templateMessage = kept.last.value_or(PlannedMessage{});
            }
            return m_templateSize;
        }

        bool isInput(const FileId& id) const
        {
            return std::find(m_inputs.begin(), m_inputs.end(), id) != m_inputs.end();
        }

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
        bool m_templateRead = false, m_templateFailed = false;
        std::optional<std::size_t> m_templateSize;
        std::optional<PlannedMessage> m_templateMessage;
        std::vector<std::string> m_onceFolders; // the outputs made once a folder, planned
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

InputFacts inputFacts(std::span<const std::uint8_t> head, std::uint64_t fileSize)
{
    const StoredPicture picture = storedPicture(head, fileSize);
    InputFacts facts;
    facts.width = static_cast<std::int32_t>(picture.width);
    facts.height = static_cast<std::int32_t>(picture.height);
    facts.headerBytes = picture.dataAt; // of a PNG, its twin's header
    facts.topDown = picture.topDown;
    facts.fileSize = fileSize;
    return facts;
}

} // namespace velmora
