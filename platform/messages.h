#pragma once

// Every text Velmora shows, written once and known by its id. The Japanese texts are the source:
// they are shown as they stand unless a translation has been installed at start
// (installTranslation()), the reasons under them as well, so the cause of a failure reads in the
// language of the lines above it. Nothing finds out what happened by comparing a shown text: it
// asks the id.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class MessageId : std::uint8_t {
    // Captions
    Confirm,
    InputFileCaption, // followed by the file's number
    WriteFailedCaption,
    ReportOpenCaption,

    // What happened
    CannotOpenInput,
    ReadFailed,
    WrongKind,
    CannotOpenOutput,
    CannotOpenTemplate,
    CannotOpenTile,
    RunOver,
    RunStopped,      // its detail says where the run was stopped
    CannotOpenGraph, // velmora-batch --graph
    CannotOpenTable, // velmora-batch --table
    CannotOpenStats, // velmora-batch --stats
    WriteFailed,
    CannotOpenReport,
    HeaderCut,
    RowsCut,
    SizeOutOfRange,
    OutputIsInput,
    BadFactor,
    OutputFolderUnusable, // the detail names the folder and why
    BadBasename,          // the window's fields that would write outside the output folder,
    BadCropX,             // or no tile at all
    BadCropY,
    BadZoomMin,        // the lowest tile level, outside 1 to the highest
    OutputsExist,      // under --existing fail, before anything is written
    ListIndexError,    // %d is the entry's index
    OutputNameClash,   // two inputs whose outputs would take one name (base names with tokens)
    RunSummary,        // the line that ends a run: %1 written, %2 skipped, %3 failed
    RunSummaryStopped, // the same of a stopped run, %4 the input it stopped at

    // Detail lines, filled by msg::format()
    DetailMoreOutputs,   // after the first output name: how many more
    DetailStoppedInside, // input number, inputs, name, tiles written, tiles in all
    DetailStoppedAfter,  // input number, inputs, name

    // Reasons, the end of a detail line ("in.bmp: Disk full")
    ReasonNone,
    ReasonReadOnly,
    ReasonInUse,
    ReasonNotRegular,
    ReasonEndedEarly,
    ReasonReplaced,
    ReasonTooLarge,
    ReasonIsInput,
    ReasonTempName,
    ReasonChanged,
    ReasonDiskFull,
    // The causes a file call reports most, each once for the errno it stands for: the English is
    // the C library's own text, which scripts reading the detail lines already know.
    ReasonMissing,      // ENOENT
    ReasonIsFolder,     // EISDIR
    ReasonNotFolder,    // ENOTDIR: a part of the path before the last
    ReasonNoAccess,     // EACCES
    ReasonNotPermitted, // EPERM
    ReasonReadOnlyFs,   // EROFS
    ReasonBusy,         // EBUSY
    ReasonProgramBusy,  // ETXTBSY: a program running from the file
    ReasonNameTooLong,  // ENAMETOOLONG
    ReasonLinkLoop,     // ELOOP
    ReasonTooManyLinks, // EMLINK
    ReasonIoError,      // EIO

    Count
};

namespace msg {

    // The text as shown: the installed translation, or the source.
    const char* text(MessageId id);
    // The text as written in the table, whatever the language.
    const char* sourceText(MessageId id);
    // The id's name ("ReadFailed"): it tells a translator which text this is, where one source
    // text stands for two.
    const char* idName(MessageId id);

    // The text with %1, %2, ... replaced by `args` in one pass: a % in an argument stays as it is.
    std::string format(MessageId id, std::initializer_list<std::string_view> args);

    // The context a translation catalogue files the texts under.
    inline constexpr const char* kTranslationContext = "velmora::Message";

    // Replaces each text by translate(context, source, idName); an empty answer keeps the
    // source. Called once at start, before any thread shows a text.
    using Translate = std::function<std::string(const char* context, const char* source, const char* id)>;
    void installTranslation(const Translate& translate);

    // The English of a text, for the lines velmora-batch writes in English whatever the language
    // shown (its own complaints, which quote a cause): installed once at start by
    // installEnglish(), the source until then.
    const char* englishText(MessageId id);
    void installEnglish(const Translate& translate);

} // namespace msg

// A reason as the user reads it, in plain words and the language shown: the table's text for
// the causes it knows (missing, a folder, no permission, in use, disk full for ENOSPC, EFBIG and
// EDQUOT, Velmora's own fileerr reasons), the C library's English for any other errno.
std::string reasonText(int error);
// The same always in English, for lines that are English in every language.
std::string englishReasonText(int error);
// The table's row for a reason, or none for an errno the table does not name.
std::optional<MessageId> reasonId(int error);

} // namespace velmora
