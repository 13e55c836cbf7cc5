#pragma once

#include "engine/graph_canvas.h"
#include "engine/input_job.h"
#include "engine/input_rows.h"
#include "engine/run_request.h"
#include "engine/working_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Each operation works on the input of its job, as the request says, reports every failure once
// through ctx.messages where it happens, and returns false after one.

// Whether the header says the input is of the kind the mode reads: an info header of at least
// 40 bytes; 8 bits a pixel, uncompressed or RLE8, and a non-zero byte 11 for the 8-bit modes;
// 24 bits uncompressed or 32 bits (bmp_decode.h) and a zero byte 11 for grayscale. False for a
// header shorter than kMinKindHeader.
bool InputKindFits(std::span<const std::uint8_t> header, bool expect8);
// What the header says the input is, in a few words: "24-bit", "8-bit, RLE8 compressed",
// "core header".
std::string DescribeInputKind(std::span<const std::uint8_t> header);
// Passes when InputKindFits(). Otherwise shows the kind message under "INPUT FILE <position>",
// with the file and what its header says in the detail line.
bool CheckInputFormat(std::int32_t position, std::span<const std::uint8_t> header, bool expect8, MessagePort& messages,
                      std::string_view shownPath);

// The one check of an input, in this order: a header holding every field up to the compression,
// the kind the mode reads (CheckInputFormat), width and height within 16 bits, and (but for the
// histogram, which reads what the file holds) every pixel row. `head` is the file's first bytes,
// `fileSize` its whole size. Shows the first refusal, with the file and what is wrong in the
// detail line, and returns false.
bool CheckInput(std::int32_t position, std::span<const std::uint8_t> head, std::uint64_t fileSize, RunMode mode,
                MessagePort& messages, std::string_view shownPath);

// The grayscale outputs' header and palette, read from the start folder.
inline constexpr const char* kTemplateName = "BmpHeadBase.dat";

// The grayscale template, BmpHeadBase.dat in the start folder, as far as outputs copy it (its
// first N bytes, N its pixel-data offset). Read once a run, before any output: when there is no
// usable one, shows why, naming where it looked, and gives nothing.
std::optional<Bytes> ReadTemplate(const WorkingState& ws, RunContext& ctx);
// The operations that make images read the input's rows through `rows` and name their outputs
// by the catalogue (engine/outputs.h): after a false return, rows.failed() tells whether the
// input failed (and the caller says so) rather than the output.
// Writes the grayscale output on the template's header.
bool WriteGrayscale(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows,
                    std::span<const std::uint8_t> header);
bool WritePlaneMinimized(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows);
bool WriteCropTiles(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows);

// Draws `counts` on the canvas (when there is one) and writes the report when the request's
// `log` is on.
void ShowHistogram(const RunRequest& request, const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas);

enum class RunEnd {
    Completed,      // every selected file went through its operation
    InputFailed,    // an input could not be opened, read, or was of the wrong kind or malformed
    Stopped,        // a stop was asked for: by a signal, the output in hand abandoned; by the
                    // progress port, after it. No graph, no report, no end message; ctx.finished
                    // says how many inputs were done
    NoOutputFolder, // the output folder takes no file: said once, before any input was read
    Refused,        // nothing was written: under ExistingOutputs::Fail an output's name held a file
};

// Whether the run's output folder can take its outputs (it exists, is a folder, a file can be
// made in it), tried by making and deleting one temporary file there; a run that writes nothing
// there (a histogram without its report) needs none. When it cannot, shows why once and marks
// the run's output as failed: a run over thousands of inputs says it once, not at each.
bool CheckOutputFolder(const RunRequest& request, RunContext& ctx);

// A run, what the window's Execute button (TMainForm::Button_OKClick) and velmora-batch start:
// walks the selection, reads each file, checks it and hands it to the mode's operation; draws
// the histogram and says the run is over when the walk completes.
// Between inputs and inside each it heeds ctx.stop; between outputs it tells ctx.progress.
// A ListIndexError from the file list propagates to the caller.
// The detail under the box that ends a stopped run: where it stopped, then the run's summary
// line (engine/run_summary.h) with `failed` failures. `insideInput`: among the outputs (tiles) of
// the input in hand, which is not done.
std::string runStoppedDetail(const RunProgress& where, bool insideInput = false, std::uint64_t failed = 0);
// Whether a run that went through inputs wrote none of their outputs (an image smaller than one
// tile, say) and kept none either: a success that did nothing, which the run's end says.
bool wroteNothing(const RunRequest& request, const RunContext& ctx);

RunEnd RunBatch(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas);
// The end of a walk that completed: the histogram drawn and reported from `counts` in that mode,
// then 実行終了 with how many outputs failed. What RunBatch ends with, and velmora-batch
// --sum-tables too.
RunEnd EndRun(const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas);

} // namespace velmora
