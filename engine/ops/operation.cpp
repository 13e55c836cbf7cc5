/*
 * Holds the table that ties each run mode to its names, its needs and the functions that list and
 * write its outputs, and answers questions by walking it. Callers fetch a row with operationOf()
 * and call through its function pointers, so the mode is looked up once and not switched on. The
 * factsOf() overloads build the listing functions' input, from a job or from a file's first bytes.
 * outputNumberOf() goes the other way, from a file name back to an input's number, while
 * listRunOutputs() covers what belongs to the run as a whole.
 */
#include "engine/ops/operation.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/ops/operations.h"
#include "engine/output/names.h"

#include <array>

namespace velmora {

namespace {

    // clang-format off
    const std::array<Operation, 4> kOperations = { {
        { RunMode::toGray, "gray", "RadioButton_toGray",
          { .eightBit = false, .everyRow = true }, true, Sharing::Bands, false, false,
          { OutputKind::Image }, ListGrayscale,
          [](const OperationInput& in, RunContext& ctx) {
              // Captures nothing, so it converts to the plain function pointer in
              // Operation::write; this row alone passes the template on.
              return WriteGrayscale(in.request, in.job, ctx, in.rows, in.grayTemplate);
          } },
        { RunMode::planeminimize, "reduce", "RadioButton_planeminimize",
          { .eightBit = true, .everyRow = true }, false, Sharing::Bands, false, false,
          { OutputKind::Image }, ListPlaneMinimized,
          [](const OperationInput& in, RunContext& ctx) {
              return WritePlaneMinimized(in.request, in.job, ctx, in.rows);
          } },
        { RunMode::Histgram, "histogram", "RadioButton_Histgram",
          { .eightBit = true, .everyRow = false }, false, Sharing::Pieces, true, false,
          { OutputKind::Report }, [](const RunRequest&, const InputFacts&, OutputSink&) {},
          CountHistogram },
        { RunMode::CropImg, "tiles", "RadioButton_CropImg",
          { .eightBit = true, .everyRow = true }, false, Sharing::Levels, false, true,
          { OutputKind::Tile, OutputKind::TileIndex, OutputKind::Descriptor, OutputKind::ViewerPage }, ListCropTiles,
          [](const OperationInput& in, RunContext& ctx) {
              return WriteCropTiles(in.request, in.job, ctx, in.rows);
          } },
    } };
    // clang-format on

} // namespace

InputFacts factsOf(const InputJob& job, std::size_t templateBytes)
{
    InputFacts facts;
    facts.number = job.number;
    facts.path = job.path;
    facts.width = job.width;
    facts.height = job.height;
    // A header shorter than kMinKindHeader gives 0 instead of being asked for its offset.
    facts.headerBytes = job.header.size() >= kMinKindHeader ? dataOffset(job.header) : 0;
    facts.templateBytes = templateBytes;
    facts.topDown = job.topDown;
    facts.fileSize = job.fileSize;
    return facts;
}

InputFacts factsOf(std::span<const std::uint8_t> head, std::uint64_t fileSize)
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

const Operation& operationOf(RunMode mode)
{
    for (const Operation& op : kOperations)
        if (op.mode == mode)
            return op;
    // A mode without a row gets the grayscale one, so the reference is valid for any value and
    // modeName() would answer "gray".
    return kOperations.front();
}

std::span<const Operation> allOperations() { return kOperations; }

const char* modeName(RunMode mode) { return operationOf(mode).name; }

bool modeFromName(std::string_view name, RunMode& mode)
{
    // The match is exact and case counts: "Gray" finds no row, and `mode` then keeps the caller's
    // value.
    for (const Operation& op : kOperations) {
        if (name == op.name) {
            mode = op.mode;
            return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> outputNumberOf(const RunRequest& request, std::string_view name)
{
    // Made only where the settings ask for them; their names are no outputs' otherwise.
    const auto made = [&](OutputKind kind) {
        // With index off and viewer on, the page is not made either: in tiles mode only a tile's
        // name can then match.
        switch (kind) {
        case OutputKind::Report:
            return request.log;
        case OutputKind::TileIndex:
        case OutputKind::Descriptor:
            return request.index;
        case OutputKind::ViewerPage:
            return request.index && request.viewer;
        default:
            return true;
        }
    };
    for (const OutputKind kind : operationOf(request.mode).names) {
        const std::optional<std::string_view> prefix = made(kind) ? prefixOf(kind, name) : std::nullopt;
        if (!prefix)
            continue;
        // The report sums many inputs and has no number to parse from its name, so 0 is given for
        // it.
        if (kind == OutputKind::Report)
            return 0;
        // Tests presence, not value: an input numbered 0 is still returned. A stem without a
        // number lets the later kinds try.
        if (const std::optional<std::uint64_t> number = stemNumber(request, kind, *prefix))
            return number;
    }
    return std::nullopt;
}

void listRunOutputs(const RunRequest& request, OutputSink& sink)
{
    // Of the four rows only histogram passes, so other modes list nothing even with a graph, table
    // or stats path set.
    if (!operationOf(request.mode).sumsInputs)
        return;
    if (request.log) {
        OutputEntry report{ OutputKind::Report, reportPath(request) };
        report.cannotOpen = MessageId::CannotOpenReport;
        report.scope = OutputScope::Run;
        // A refusal ends the whole listing, so the files below are not offered either.
        if (!sink.output(report))
            return;
    }
    // velmora-batch's own files, after the report, in the order it writes them; "-" is stdout.
    const std::pair<OutputKind, const std::string&> own[] = { { OutputKind::Graph, request.graph },
                                                              { OutputKind::Table, request.table },
                                                              { OutputKind::Stats, request.stats } };
    // Paired with `own` by index: a kind added to one needs its text at the same place in the
    // other.
    const MessageId texts[] = { MessageId::CannotOpenGraph, MessageId::CannotOpenTable, MessageId::CannotOpenStats };
    for (std::size_t i = 0; i < std::size(own); ++i) {
        // An empty path means the file was not asked for: with only table set to "-", the loop
        // lists one entry, bound for stdout.
        if (own[i].second.empty())
            continue;
        OutputEntry entry{ own[i].first, own[i].second };
        entry.toStdout = own[i].second == "-";
        entry.cannotOpen = texts[i];
        entry.scope = OutputScope::Run;
        if (!sink.output(entry))
            return;
    }
}

} // namespace velmora
