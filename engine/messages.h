#pragma once

// Every text the engine shows, written once, exactly as it is shown. The report writer's texts
// (the write failure and the report file's open failure, with their captions) are written in
// report/messages.h, where the writer can reach them, and reached from here all the same.
#include "report/messages.h"

namespace velmora::msg {

// Captions
inline constexpr const char* kConfirm = "確認";
inline constexpr const char* kInputFileCaption = "INPUT FILE "; // followed by the file's number

inline constexpr const char* kCannotOpenInput =
    "読み出し用ファイルをオープンできません。\n他のプロセスによって占有されています。";
inline constexpr const char* kReadFailed = "ファイル読み込みに失敗しました。";
inline constexpr const char* kWrongKind =
    "入力されたビットマップの形式が異なります。\nPaintなどのツールにて正しい形式に変換し直してください。";
inline constexpr const char* kCannotOpenOutput =
    "単調縮小画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。";
inline constexpr const char* kCannotOpenTemplate =
    "ヘッダ参照用ファイルをオープンできません。\n他のプロセスによって占有されています。";
inline constexpr const char* kCannotOpenTile =
    "分割画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。";
inline constexpr const char* kRunOver = "実行終了";
// The end of a run the user stopped; its detail says where (runStoppedDetail()).
inline constexpr const char* kRunStopped = "実行を中止しました。";
// velmora-batch --graph: the picture file cannot be made.
inline constexpr const char* kCannotOpenGraph =
    "グラフ画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。";
// velmora-batch --table: the table file cannot be made.
inline constexpr const char* kCannotOpenTable =
    "集計表書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。";
// velmora-batch --stats: the statistics file cannot be made.
inline constexpr const char* kCannotOpenStats =
    "統計書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。";

// Velmora refuses what it cannot handle safely; these say why, in the voice of the texts above.
inline constexpr const char* kHeaderCut = "入力ファイルが短すぎます。\nビットマップのヘッダが途中で切れています。";
inline constexpr const char* kRowsCut =
    "入力ファイルが短すぎます。\nヘッダの示す画素データがファイルに収まっていません。";
inline constexpr const char* kSizeOutOfRange =
    "入力ファイルの幅または高さが扱える範囲を超えています。\n(65536以上の値、またはトップダウン形式のビットマップです)";
inline constexpr const char* kOutputIsInput = "出力ファイルが入力ファイルと同じです。\n入力ファイルは上書きしません。";
inline constexpr const char* kBadFactor = "縮小化倍率が正しくありません。\n1以上の整数を指定してください。";

// Raised by the file list when asked for an entry past its last; %d is the entry's index.
inline constexpr const char* kListIndexError = "リストのインデックスが範囲を超えています (%d)";

} // namespace velmora::msg
