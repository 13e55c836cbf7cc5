#pragma once

#include "engine/ops/operations.h"
#include "engine/run/batch_run.h"
#include "engine/working_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// velmora-batch --table: the histogram's counts per input as tab-separated text. A header row
// (Value, one column per input, Total, Cumulative %), then one row per value 0 to 255; each row
// ends with "\n". An input's column is headed by its path as the run was given it, backslash,
// tab and line breaks escaped as in the plan's fields. Cumulative % is the share of all pixels at
// this value or below, rounded to three decimals; "-" when there is no pixel at all.
std::string formatHistogramTable(const std::vector<HistogramColumn>& columns);

// Where and why a table cannot be read back.
struct TableError
{
    std::size_t line = 0; // from 1; 0 when the fault is the file's, not one line's
    std::string what;
};

// Reads a table formatHistogramTable wrote and adds its columns to `columns`; a line may end with
// "\r\n" too, and the last line needs no line end. A table that is not one, or whose Total is not
// the sum of its row, adds nothing and gives the first fault. Cumulative % is not read: it follows
// from the counts.
std::optional<TableError> parseHistogramTable(std::string_view text, std::vector<HistogramColumn>& columns);

// velmora-batch --sum-tables: reads the tables at `paths`, in order, into `columns` (each table
// an input of the run, never replaced by an output), puts their sum in ws.ColorNum and shows the
// histogram as a run over all their inputs would: graph, report, end message. A table that cannot
// be read or is malformed is named on stderr in one line, with the line at fault, and the run
// ends there with nothing written.
RunEnd SumHistogramTables(WorkingState& ws, RunContext& ctx, const std::vector<std::string>& paths,
                          std::vector<HistogramColumn>& columns, GraphCanvas* canvas);

// Writes the table at `path` by the rules of every output: under a temporary name, renamed when
// whole, never over an input of the run. A failure shows and marks the run's output as failed.
void saveHistogramTable(RunContext& ctx, const std::string& path, const std::vector<HistogramColumn>& columns);

// velmora-batch --stats: the statistics of each input's counts and of `total` as tab-separated
// text: a header row (file, then statsHeader()), one row per column headed by its input's path,
// escaped as in the table, and a last row TOTAL; each row ends with "\n". A histogram with no
// pixel has empty fields.
std::string formatHistogramStats(const std::vector<HistogramColumn>& columns, const PixelCounts& total);

// Writes the statistics at `path` as saveHistogramTable writes the table, or to standard output
// when `path` is "-". A failure shows and marks the run's output as failed.
void saveHistogramStats(RunContext& ctx, const std::string& path, const std::vector<HistogramColumn>& columns,
                        const PixelCounts& total);

} // namespace velmora
