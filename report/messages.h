#pragma once

// The texts the report writer shows, exactly as they are shown. They are part of the program's
// one list of texts, engine/messages.h, which includes this header; they are written here
// because the report writer lies below the engine and cannot reach that list. The engine's
// output files use the write-failure texts too.
namespace velmora::msg {

// "ErroeIniSave()" and "ErrorIniSave()" differ in one letter: the first titles write failures,
// the second the report file's open failure. Both are established; keep them.
inline constexpr const char* kWriteFailedCaption = "ErroeIniSave()";
inline constexpr const char* kReportOpenCaption = "ErrorIniSave()";

inline constexpr const char* kWriteFailed = "ファイル書き込みに失敗しました。";
inline constexpr const char* kCannotOpenReport =
    "記録用ファイルをオープンできません。\n他のプロセスによって占有されています。";

} // namespace velmora::msg
