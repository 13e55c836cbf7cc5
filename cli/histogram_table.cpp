/*
 * Turns each input's pixel counts into tab-separated text and back, and adds up tables read from
 * disk into one histogram. The writer and the parser share the header words and the escaping of
 * names, so both sides must change together. SumHistogramTables takes each path through readTable
 * and parseHistogramTable, adds the new columns to ws.ColorNum and leaves the ending to EndRun. A
 * fault travels as a TableError until tableFault prints it. The save functions build their whole
 * text before they open an output.
 */
#include "cli/histogram_table.h"

#include "engine/ops/histogram.h"
#include "engine/ops/histogram_stats.h"
#include "engine/output/output_file.h"
#include "platform/escapes.h"
#include "platform/messages.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

namespace velmora {

namespace {

    // Written by formatHistogramTable and compared exactly by parseHistogramTable: after a change
    // here, tables written earlier are refused.
    constexpr std::string_view kValueHead = "Value", kTotalHead = "Total", kPercentHead = "Cumulative %";
    constexpr std::size_t kValues = 256;

    // Tables are small (some bytes a cell); past this a file is not one, and is not held whole.
    constexpr std::uint64_t kMaxTableBytes = std::uint64_t(1) << 30;

    // Needs a whole above 0; formatHistogramTable writes "-" itself when there are no pixels. For
    // 1 of 3, milli is 33333 and the text "33.333".
    std::string percentText(std::uint64_t part, std::uint64_t whole)
    {
        // In thousandths of a percent, from whole numbers: the same counts give the same text on
        // every machine, and a table summed from shards the text of one run.
        const std::uint64_t milli = mulDivRound(part, 100'000, whole);
        // Three digits and the closing null. The padding to three matters: milli 5 must give
        // "0.005", not "0.5".
        char fraction[4];
        std::snprintf(fraction, sizeof fraction, "%03u", unsigned(milli % 1000));
        return std::to_string(milli / 1000) + "." + fraction;
    }

    // Takes plain decimal digits only: a sign, a space, an empty cell or a number past 64 bits
    // gives nullopt.
    std::optional<std::uint64_t> count(std::string_view cell)
    {
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), n);
        // from_chars stops at the first character that is no digit and still reports success, so
        // "12a" is caught only by comparing end.
        if (cell.empty() || ec != std::errc() || end != cell.data() + cell.size())
            return std::nullopt;
        return n;
    }

    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) about a literal added to an inlined
    // string's temporary.
    std::string quoted(std::string_view text)
    {
        std::string s = "'";
        s += escapeField(text);
        s += '\'';
        return s;
    }

    // Prints "velmora-batch: PATH:LINE: WHAT", or without the line number when the fault is the
    // whole file's. The path is escaped, so a line break in it cannot split the message.
    void tableFault(const std::string& path, const TableError& error)
    {
        std::string line = "velmora-batch: ";
        line += escapeField(path);
        if (error.line != 0)
            line += ":" + std::to_string(error.line);
        line += ": " + error.what + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    // Reads and parses the table at `path` into `columns`; or gives why it cannot, adding nothing.
    std::optional<TableError> readTable(RunContext& ctx, const std::string& path, std::vector<HistogramColumn>& columns)
    {
        const FileResult<FileHandle> file = ctx.files.openRead(path);
        if (!file)
            return TableError{ 0, englishReasonText(file.error) };
        const FileResult<std::uint64_t> size = ctx.files.size(*file);
        if (!size)
            return TableError{ 0, englishReasonText(size.error) };
        // Tested before the string below is allocated, since the size comes from the file.
        if (*size > kMaxTableBytes)
            return TableError{ 0, "too large for a histogram table" };
        std::string text(static_cast<std::size_t>(*size), '\0');
        // A view of the string's own storage, so readAll fills text directly.
        const std::span bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
        if (const FileStatus read = ctx.files.readAll(*file, bytes); !read)
            return TableError{ 0, englishReasonText(read.error) };
        return parseHistogramTable(text, columns);
    }

} // namespace

std::string formatHistogramTable(const std::vector<HistogramColumn>& columns)
{
    // The sum over all inputs has to be known before the first row is written, because each row's
    // percentage divides by it.
    PixelCounts total{};
    for (const HistogramColumn& column : columns)
        for (std::size_t v = 0; v < kValues; ++v)
            total[v] += column.counts[v];
    std::uint64_t all = 0;
    for (const std::uint64_t n : total)
        all += n;

    std::string out(kValueHead);
    for (const HistogramColumn& column : columns)
        out.append("\t").append(escapeField(column.input));
    out.append("\t").append(kTotalHead).append("\t").append(kPercentHead).push_back('\n');
    std::uint64_t below = 0;
    for (std::size_t v = 0; v < kValues; ++v) {
        out.append(std::to_string(v));
        for (const HistogramColumn& column : columns)
            out.append("\t").append(std::to_string(column.counts[v]));
        // Added before the percentage is made, so the share includes this value: totals of 1 and 3
        // at values 0 and 1 give 25.000, then 100.000.
        below += total[v];
        out.append("\t").append(std::to_string(total[v]));
        out.append("\t").append(all == 0 ? std::string("-") : percentText(below, all)).push_back('\n');
    }
    return out;
}

std::optional<TableError> parseHistogramTable(std::string_view text, std::vector<HistogramColumn>& columns)
{
    // Columns gather here and reach the caller's vector only after the last check, so a fault
    // leaves that vector as it was.
    std::vector<HistogramColumn> read;
    std::size_t number = 0;
    std::size_t width = 0; // cells a row holds
    std::uint64_t all = 0; // the Totals so far: the report's ALL PIXEL, which must fit too
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without "\n" takes all the rest. A final "\n" leaves the text empty and ends
        // the loop, but a further blank line counts as one more row.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::vector<std::string_view> cells = splitFields(line);
        const auto fault = [&](std::string what) { return TableError{ number, std::move(what) }; };

        if (number == 1) {
            // Three cells are the least: a table of no inputs still has Value, Total and
            // Cumulative %.
            if (cells.size() < 3 || cells.front() != kValueHead || cells[cells.size() - 2] != kTotalHead
                || cells.back() != kPercentHead)
                return fault("not a histogram table: the header is not 'Value', one column per input, 'Total', "
                             "'Cumulative %'");
            width = cells.size();
            // Skips the first cell and the last two, which leaves the input names.
            for (std::size_t c = 1; c + 2 < cells.size(); ++c) {
                std::optional<std::string> name = unescapeField(cells[c]);
                if (!name)
                    return fault("column " + std::to_string(c + 1) + ": " + quoted(cells[c])
                                 + " holds a backslash that escapes nothing");
                read.push_back({ std::move(*name), {} });
            }
            continue;
        }
        const std::size_t value = number - 2;
        if (value >= kValues)
            return fault("a row past value 255");
        if (cells.size() != width)
            return fault(std::to_string(cells.size()) + " cells where the header has " + std::to_string(width));
        // Compared as text, so "07" is refused where "7" is due, as is a row missing or out of
        // order.
        if (cells.front() != std::to_string(value))
            return fault("the row of value " + std::to_string(value) + " begins with " + quoted(cells.front()));
        std::uint64_t sum = 0;
        // Stops before the percentage cell. With a width of 5, cells 1 and 2 are counts, 3 is the
        // Total and 4 is not read.
        for (std::size_t c = 1; c + 1 < width; ++c) {
            const std::optional<std::uint64_t> n = count(cells[c]);
            if (!n)
                return fault("column " + std::to_string(c + 1) + ": " + quoted(cells[c]) + " is no count");
            // The Total comes after the row's counts, so sum is complete here.
            if (c + 2 == width) {
                if (*n != sum)
                    return fault("Total " + std::to_string(*n) + " is not the sum of the row, " + std::to_string(sum));
                // Compares with the room left, since the addition itself would wrap round
                // unnoticed.
                if (sum > std::numeric_limits<std::uint64_t>::max() - all)
                    return fault("the Totals of values 0 to " + std::to_string(value) + " add up past 2^64 - 1");
                all += sum;
                break;
            }
            if (*n > std::numeric_limits<std::uint64_t>::max() - sum)
                return fault("the row's counts add up past 2^64 - 1");
            sum += *n;
            read[c - 1].counts[value] = *n;
        }
    }
    if (number < kValues + 1)
        return TableError{ number + 1,
                           number == 0 ? std::string("empty, not a histogram table")
                                       : "the table ends before the row of value " + std::to_string(number - 1) };
    columns.insert(columns.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return std::nullopt;
}

// After Stopped or InputFailed, columns and ws.ColorNum may hold part of the sum, so they are a
// result only when the run reached its end.
RunEnd SumHistogramTables(WorkingState& ws, RunContext& ctx, const std::vector<std::string>& paths,
                          std::vector<HistogramColumn>& columns, GraphCanvas* canvas)
{
    ws.ColorNum.fill(0);
    ctx.inputs.clear();
    ctx.finished = 0;
    // All tables are registered as inputs before the output folder is checked or a table is read.
    // A path that cannot be identified is passed over here without a message.
    for (const std::string& path : paths)
        if (const std::optional<FileId> id = ctx.files.identify(path))
            ctx.inputs.push_back(*id);
    if (!CheckOutputFolder(ctx.settings.read(), ctx))
        return RunEnd::NoOutputFolder;
    for (const std::string& path : paths) {
        if (ctx.stopping())
            return RunEnd::Stopped;
        // Columns from this index on belong to the current table; those before it are already in
        // ws.ColorNum.
        const std::size_t first = columns.size();
        if (const std::optional<TableError> fault = readTable(ctx, path, columns)) {
            tableFault(path, *fault);
            return RunEnd::InputFailed;
        }
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t c = first; c < columns.size(); ++c) {
            for (std::size_t v = 0; v < kValues; ++v) {
                const std::uint64_t n = columns[c].counts[v];
                if (n > kMax - ws.ColorNum[v]) {
                    // Value v stands on line v + 2 of its table, so the message points at the row
                    // that passed the limit.
                    tableFault(path,
                               { v + 2,
                                 "the counts of value " + std::to_string(v)
                                     + " add up past 2^64 - 1 with the tables before" });
                    return RunEnd::InputFailed;
                }
                ws.ColorNum[v] += n;
            }
        }
        // Each table's Totals fit (parseHistogramTable checks them), but all tables together
        // must too: the report's ALL PIXEL and the table's percentages are their sum.
        std::uint64_t all = 0;
        // Summed afresh after each table, so the message names the table that first took the sum
        // past the limit.
        for (std::size_t v = 0; v < kValues; ++v) {
            if (ws.ColorNum[v] > kMax - all) {
                tableFault(path,
                           { v + 2,
                             "the counts of values 0 to " + std::to_string(v)
                                 + " add up past 2^64 - 1 with the tables before" });
                return RunEnd::InputFailed;
            }
            all += ws.ColorNum[v];
        }
        // Counts a table only once its columns are added and both limits have held.
        ++ctx.finished;
    }
    // The rest is the end of a histogram run, failed outputs told as after any run.
    return EndRun(ws.ColorNum, ctx, canvas);
}

std::string formatHistogramStats(const std::vector<HistogramColumn>& columns, const PixelCounts& total)
{
    std::string text = "file\t" + statsHeader() + "\n";
    for (const HistogramColumn& column : columns)
        text += escapeField(column.input) + '\t' + statsFields(histogramStats(column.counts)) + '\n';
    // The total is the caller's and is not checked against the columns.
    text += "TOTAL\t" + statsFields(histogramStats(total)) + '\n';
    return text;
}

void saveHistogramStats(RunContext& ctx, const std::string& path, const std::vector<HistogramColumn>& columns,
                        const PixelCounts& total)
{
    const std::string text = formatHistogramStats(columns, total);
    if (path == "-") {
        // fwrite may only fill stdout's buffer; fflush pushes the bytes out so that a failed write
        // shows here, while errno still tells why.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            ctx.fail(MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None,
                     "standard output: " + reasonText(errno));
        return;
    }
    OutputFile out(ctx, path, MessageId::CannotOpenStats);
    // Committed only after the write succeeded, so a partial text is not put in place under the
    // final name.
    if (out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        out.commit();
}

void saveHistogramTable(RunContext& ctx, const std::string& path, const std::vector<HistogramColumn>& columns)
{
    const std::string text = formatHistogramTable(columns);
    OutputFile out(ctx, path, MessageId::CannotOpenTable);
    if (out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        out.commit();
}

} // namespace velmora
