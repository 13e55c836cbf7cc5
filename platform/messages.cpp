/*
 * Finds the text for a message or a file error, translated, in English or as written in the
 * source. Lookups index kTable by the id's value. Two arrays beside it hold the translated and the
 * English texts, filled by installTranslation() and installEnglish() through a function the caller
 * passes; an empty entry falls back to the table. Neither array is locked, so both installs must
 * be over before another thread asks for a text. File errors pass through reasonId() to an id of
 * the same table, or else take the C library's wording.
 */
#include "platform/messages.h"

#include "platform/ports.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

// lupdate finds the texts by this marker and files them for translation; here it only makes
// the table's entry.
#define QT_TRANSLATE_NOOP3(context, source, id) source, id

namespace velmora {

namespace {

    // One row of kTable. Its pointers lead to string literals, so they can be handed out without a
    // copy and stay good for the whole run.
    struct Entry
    {
        MessageId id;
        // Passed to the translate function together with the name, so a change to either one asks
        // for a different translation.
        const char* source;
        // Serves as idName()'s answer and as the translation's third key, which would keep apart
        // two rows with the same source text.
        const char* name;
    };

    // clang-format off
    constexpr Entry kTable[] = {
        { MessageId::Confirm, QT_TRANSLATE_NOOP3("velmora::Message", "確認", "Confirm") },
        { MessageId::InputFileCaption, QT_TRANSLATE_NOOP3("velmora::Message", "INPUT FILE ", "InputFileCaption") },
        // "ErroeIniSave()" and "ErrorIniSave()" differ in one letter: the first titles write
        // failures, the second the report file's open failure. Both are established; keep them.
        { MessageId::WriteFailedCaption, QT_TRANSLATE_NOOP3("velmora::Message", "ErroeIniSave()", "WriteFailedCaption") },
        { MessageId::ReportOpenCaption, QT_TRANSLATE_NOOP3("velmora::Message", "ErrorIniSave()", "ReportOpenCaption") },

        { MessageId::CannotOpenInput, QT_TRANSLATE_NOOP3("velmora::Message",
            "読み出し用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenInput") },
        { MessageId::ReadFailed, QT_TRANSLATE_NOOP3("velmora::Message", "ファイル読み込みに失敗しました。", "ReadFailed") },
        { MessageId::WrongKind, QT_TRANSLATE_NOOP3("velmora::Message",
            "入力されたビットマップの形式が異なります。\nPaintなどのツールにて正しい形式に変換し直してください。", "WrongKind") },
        { MessageId::CannotOpenOutput, QT_TRANSLATE_NOOP3("velmora::Message",
            "単調縮小画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenOutput") },
        { MessageId::CannotOpenTemplate, QT_TRANSLATE_NOOP3("velmora::Message",
            "ヘッダ参照用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenTemplate") },
        { MessageId::CannotOpenTile, QT_TRANSLATE_NOOP3("velmora::Message",
            "分割画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenTile") },
        { MessageId::RunOver, QT_TRANSLATE_NOOP3("velmora::Message", "実行終了", "RunOver") },
        { MessageId::RunStopped, QT_TRANSLATE_NOOP3("velmora::Message", "実行を中止しました。", "RunStopped") },
        { MessageId::CannotOpenGraph, QT_TRANSLATE_NOOP3("velmora::Message",
            "グラフ画像書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenGraph") },
        { MessageId::CannotOpenTable, QT_TRANSLATE_NOOP3("velmora::Message",
            "集計表書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenTable") },
        { MessageId::CannotOpenStats, QT_TRANSLATE_NOOP3("velmora::Message",
            "統計書き込み用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenStats") },
        { MessageId::WriteFailed, QT_TRANSLATE_NOOP3("velmora::Message", "ファイル書き込みに失敗しました。", "WriteFailed") },
        { MessageId::CannotOpenReport, QT_TRANSLATE_NOOP3("velmora::Message",
            "記録用ファイルをオープンできません。\n他のプロセスによって占有されています。", "CannotOpenReport") },
        // Velmora refuses what it cannot handle safely; these say why, in the voice of the texts above.
        { MessageId::HeaderCut, QT_TRANSLATE_NOOP3("velmora::Message",
            "入力ファイルが短すぎます。\nビットマップのヘッダが途中で切れています。", "HeaderCut") },
        { MessageId::RowsCut, QT_TRANSLATE_NOOP3("velmora::Message",
            "入力ファイルが短すぎます。\nヘッダの示す画素データがファイルに収まっていません。", "RowsCut") },
        { MessageId::SizeOutOfRange, QT_TRANSLATE_NOOP3("velmora::Message",
            "入力ファイルの幅または高さが扱える範囲を超えています。\n(65536以上の値、またはトップダウン形式のビットマップです)", "SizeOutOfRange") },
        { MessageId::OutputIsInput, QT_TRANSLATE_NOOP3("velmora::Message",
            "出力ファイルが入力ファイルと同じです。\n入力ファイルは上書きしません。", "OutputIsInput") },
        { MessageId::BadFactor, QT_TRANSLATE_NOOP3("velmora::Message",
            "縮小化倍率が正しくありません。\n1以上の整数を指定してください。", "BadFactor") },
        { MessageId::OutputFolderUnusable, QT_TRANSLATE_NOOP3("velmora::Message",
            "出力先フォルダに書き込めません。\nフォルダが存在し、書き込みできることを確認してください。", "OutputFolderUnusable") },
        { MessageId::BadBasename, QT_TRANSLATE_NOOP3("velmora::Message",
            "出力ベースファイル名が正しくありません。\nフォルダの区切り (/) を含まないファイル名を指定してください。", "BadBasename") },
        { MessageId::BadCropX, QT_TRANSLATE_NOOP3("velmora::Message",
            "分割幅が正しくありません。\n1から65535までの整数を指定してください。", "BadCropX") },
        { MessageId::BadCropY, QT_TRANSLATE_NOOP3("velmora::Message",
            "分割高さが正しくありません。\n1から65535までの整数を指定してください。", "BadCropY") },
        { MessageId::BadZoomMin, QT_TRANSLATE_NOOP3("velmora::Message",
            "最小再分割数が正しくありません。\n1から限界再分割数までの整数を指定してください。", "BadZoomMin") },
        { MessageId::OutputsExist, QT_TRANSLATE_NOOP3("velmora::Message",
            "出力ファイルと同じ名前のファイルが既にあります。\n何も書き込まずに終了します。", "OutputsExist") },
        { MessageId::ListIndexError, QT_TRANSLATE_NOOP3("velmora::Message",
            "リストのインデックスが範囲を超えています (%d)", "ListIndexError") },
        { MessageId::OutputNameClash, QT_TRANSLATE_NOOP3("velmora::Message",
            "二つの入力ファイルの出力が同じ名前になります。\n出力ベースファイル名に {n} を加えるなどして名前を分けてください。", "OutputNameClash") },
        { MessageId::RunSummary, QT_TRANSLATE_NOOP3("velmora::Message",
            "書き込み %1 件、スキップ %2 件、失敗 %3 件", "RunSummary") },
        { MessageId::RunSummaryStopped, QT_TRANSLATE_NOOP3("velmora::Message",
            "書き込み %1 件、スキップ %2 件、失敗 %3 件、%4 で中止", "RunSummaryStopped") },

        { MessageId::DetailMoreOutputs, QT_TRANSLATE_NOOP3("velmora::Message", " ほか %1 件", "DetailMoreOutputs") },
        { MessageId::DetailStoppedInside, QT_TRANSLATE_NOOP3("velmora::Message",
            "中止した位置: %1/%2 件目 %3 の途中 (タイル %4/%5 枚の後)", "DetailStoppedInside") },
        { MessageId::DetailStoppedAfter, QT_TRANSLATE_NOOP3("velmora::Message",
            "中止した位置: %1/%2 件目 %3 の後", "DetailStoppedAfter") },

        { MessageId::ReasonNone, QT_TRANSLATE_NOOP3("velmora::Message", "理由は示されていません", "ReasonNone") },
        { MessageId::ReasonReadOnly, QT_TRANSLATE_NOOP3("velmora::Message", "読み取り専用のファイルです", "ReasonReadOnly") },
        { MessageId::ReasonInUse, QT_TRANSLATE_NOOP3("velmora::Message", "他のプロセスが使用中です", "ReasonInUse") },
        { MessageId::ReasonNotRegular, QT_TRANSLATE_NOOP3("velmora::Message", "通常のファイルではありません", "ReasonNotRegular") },
        { MessageId::ReasonEndedEarly, QT_TRANSLATE_NOOP3("velmora::Message", "ファイルが示すサイズの前で終わっています", "ReasonEndedEarly") },
        { MessageId::ReasonReplaced, QT_TRANSLATE_NOOP3("velmora::Message", "その間に他のプロセスによって置き換えられました", "ReasonReplaced") },
        { MessageId::ReasonTooLarge, QT_TRANSLATE_NOOP3("velmora::Message", "4 GiB以上のファイルです", "ReasonTooLarge") },
        { MessageId::ReasonIsInput, QT_TRANSLATE_NOOP3("velmora::Message", "この実行の入力ファイルです", "ReasonIsInput") },
        { MessageId::ReasonTempName, QT_TRANSLATE_NOOP3("velmora::Message", "一時ファイル用の名前です", "ReasonTempName") },
        { MessageId::ReasonChanged, QT_TRANSLATE_NOOP3("velmora::Message", "確認の後でファイルが変更されました", "ReasonChanged") },
        { MessageId::ReasonDiskFull, QT_TRANSLATE_NOOP3("velmora::Message", "ディスクの空き容量が足りません", "ReasonDiskFull") },
        { MessageId::ReasonMissing, QT_TRANSLATE_NOOP3("velmora::Message", "ファイルまたはフォルダが存在しません", "ReasonMissing") },
        { MessageId::ReasonIsFolder, QT_TRANSLATE_NOOP3("velmora::Message", "ファイルではなくフォルダです", "ReasonIsFolder") },
        { MessageId::ReasonNotFolder, QT_TRANSLATE_NOOP3("velmora::Message", "パスの途中がフォルダではありません", "ReasonNotFolder") },
        { MessageId::ReasonNoAccess, QT_TRANSLATE_NOOP3("velmora::Message", "アクセス権がありません", "ReasonNoAccess") },
        { MessageId::ReasonNotPermitted, QT_TRANSLATE_NOOP3("velmora::Message", "操作が許可されていません", "ReasonNotPermitted") },
        { MessageId::ReasonReadOnlyFs, QT_TRANSLATE_NOOP3("velmora::Message", "読み取り専用のファイルシステムです", "ReasonReadOnlyFs") },
        { MessageId::ReasonBusy, QT_TRANSLATE_NOOP3("velmora::Message", "使用中です", "ReasonBusy") },
        { MessageId::ReasonProgramBusy, QT_TRANSLATE_NOOP3("velmora::Message", "実行中のプログラムが使用しています", "ReasonProgramBusy") },
        { MessageId::ReasonNameTooLong, QT_TRANSLATE_NOOP3("velmora::Message", "ファイル名が長すぎます", "ReasonNameTooLong") },
        { MessageId::ReasonLinkLoop, QT_TRANSLATE_NOOP3("velmora::Message", "シンボリックリンクの階層が深すぎます", "ReasonLinkLoop") },
        { MessageId::ReasonTooManyLinks, QT_TRANSLATE_NOOP3("velmora::Message", "リンクが多すぎます", "ReasonTooManyLinks") },
        { MessageId::ReasonIoError, QT_TRANSLATE_NOOP3("velmora::Message", "入出力エラーが発生しました", "ReasonIoError") },
    };
    // clang-format on

    constexpr std::size_t kCount = static_cast<std::size_t>(MessageId::Count);

    // Looked up by the id's value: every id has its row, in the order of the enum.
    constexpr bool inOrder()
    {
        // Compared first, since the loop below runs to kCount and would read past a table that is
        // short of a row.
        if (std::size(kTable) != kCount)
            return false;
        // Row i must carry the id whose value is i. Two rows swapped, or an id added to the enum
        // without a row at the same place, stop the build at the assertion below instead of
        // showing a wrong text.
        for (std::size_t i = 0; i < kCount; ++i)
            if (static_cast<std::size_t>(kTable[i].id) != i)
                return false;
        return true;
    }
    static_assert(inOrder(), "kTable holds one row per MessageId, in the enum's order");

    // Filled once at start, before any thread reads it; an empty entry shows the source.
    std::array<std::string, kCount>& translations()
    {
        // A local static is made on the first call, so it is there even for a text asked for while
        // other globals are still being set up. Its strings start empty, which means the source
        // text shows until a translation is installed.
        static std::array<std::string, kCount> texts;
        return texts;
    }
    // Kept apart from translations() because both are needed in one run: LineReader words its
    // faults through englishReasonText() whatever language is installed for the rest.
    std::array<std::string, kCount>& englishTexts()
    {
        static std::array<std::string, kCount> texts;
        return texts;
    }

    // There is no range check: the id has to be one with a row, so MessageId::Count, one past the
    // last, must not come here.
    const Entry& entry(MessageId id) { return kTable[static_cast<std::size_t>(id)]; }

} // namespace

namespace msg {

    // The pointer leads into the table or into the stored translation. In the second case it is
    // good only until installTranslation() runs again and replaces the string, so keep a copy if
    // it has to last longer.
    const char* text(MessageId id)
    {
        const std::string& translated = translations()[static_cast<std::size_t>(id)];
        // Empty stands for two cases, nothing installed and a translation equal to the source; the
        // table's text is right for both.
        return translated.empty() ? entry(id).source : translated.c_str();
    }

    // Passes over whatever is installed, so the result is the same in every language.
    const char* sourceText(MessageId id) { return entry(id).source; }

    const char* idName(MessageId id) { return entry(id).name; }

    // Puts the arguments in place of the marks %1 to %9, in one pass from left to right. What is
    // put in is not searched again, so a file name that holds "%2" comes out unchanged. A
    // translation may use the marks in another order or repeat one. RunSummary with "3", "1" and
    // "0" tells of 3 written, 1 skipped and 0 failed.
    std::string format(MessageId id, std::initializer_list<std::string_view> args)
    {
        std::string out;
        for (const char* p = text(id); *p != '\0'; ++p) {
            // The index of the argument, 0 for %1. Everything that is no mark gets args.size(), an
            // index no argument has, and so is copied below. Reading p[1] stays within the string:
            // p[0] is not the closing NUL, so p[1] is at worst that NUL.
            const std::size_t n = p[0] == '%' && p[1] >= '1' && p[1] <= '9' ? std::size_t(p[1] - '1') : args.size();
            // A mark without an argument stays as written: with two arguments, %3 is copied as a
            // percent sign and then a 3. The %d in ListIndexError's text comes through the same
            // way.
            if (n < args.size()) {
                out.append(args.begin()[n]);
                // Steps over the percent sign, and the loop steps over the digit. Just one digit
                // is read, so "%12" is the first argument followed by a 2.
                ++p;
            } else {
                out.push_back(*p);
            }
        }
        return out;
    }

    // Works as text() does, on the English store. Until installEnglish() has run it gives the
    // source text, which can be Japanese, so the install has to come before the first fault that
    // is to be worded in English.
    const char* englishText(MessageId id)
    {
        const std::string& english = englishTexts()[static_cast<std::size_t>(id)];
        return english.empty() ? entry(id).source : english.c_str();
    }

    // Stores what translate gives without comparing it to the source, as installTranslation()
    // does: an English text equal to its source reads the same from either place.
    void installEnglish(const Translate& translate)
    {
        for (const Entry& e : kTable)
            englishTexts()[static_cast<std::size_t>(e.id)] = translate(kTranslationContext, e.source, e.name);
    }

    // Goes through every row and overwrites what an earlier call stored, so after a change of
    // language no text of the former one is left.
    void installTranslation(const Translate& translate)
    {
        for (const Entry& e : kTable) {
            std::string translated = translate(kTranslationContext, e.source, e.name);
            // A translate function such as Qt's gives back the source when it knows no
            // translation. That is stored as empty, and text() then takes the table's own literal.
            translations()[static_cast<std::size_t>(e.id)] = translated == e.source ? std::string() : translated;
        }
    }

} // namespace msg

// Takes errno values and the program's own fileerr codes in one switch, so the two sets must not
// overlap: two labels of the same value would not compile. A new reason needs its id, its row in
// kTable and its case here.
std::optional<MessageId> reasonId(int error)
{
    switch (error) {
    // A failure that came without a cause still gets a sentence, where the C library would
    // describe 0 as success.
    case 0:
        return MessageId::ReasonNone;
    case fileerr::kReadOnly:
        return MessageId::ReasonReadOnly;
    case fileerr::kInUse:
        return MessageId::ReasonInUse;
    case fileerr::kNotRegular:
        return MessageId::ReasonNotRegular;
    case fileerr::kEndedEarly:
        return MessageId::ReasonEndedEarly;
    case fileerr::kReplaced:
        return MessageId::ReasonReplaced;
    case fileerr::kTooLarge:
        return MessageId::ReasonTooLarge;
    case fileerr::kIsInput:
        return MessageId::ReasonIsInput;
    case fileerr::kTempName:
        return MessageId::ReasonTempName;
    case fileerr::kChanged:
        return MessageId::ReasonChanged;
    // Three causes share one text: no space left, a file over the size limit and a used-up quota.
    // Which of them it was cannot be told from the id, so a caller that needs to know must keep
    // the errno value.
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return MessageId::ReasonDiskFull;
    case ENOENT:
        return MessageId::ReasonMissing;
    case EISDIR:
        return MessageId::ReasonIsFolder;
    case ENOTDIR:
        return MessageId::ReasonNotFolder;
    case EACCES:
        return MessageId::ReasonNoAccess;
    // Kept apart from EACCES, which is about the permissions of a file or of a folder on its path;
    // EPERM refuses the operation itself.
    case EPERM:
        return MessageId::ReasonNotPermitted;
    // This is the whole file system mounted read-only, where fileerr::kReadOnly above speaks of a
    // single file.
    case EROFS:
        return MessageId::ReasonReadOnlyFs;
    case EBUSY:
        return MessageId::ReasonBusy;
    case ETXTBSY:
        return MessageId::ReasonProgramBusy;
    case ENAMETOOLONG:
        return MessageId::ReasonNameTooLong;
    // ELOOP is about symbolic links followed while a path is resolved, EMLINK below about the
    // number of links one file may have.
    case ELOOP:
        return MessageId::ReasonLinkLoop;
    case EMLINK:
        return MessageId::ReasonTooManyLinks;
    case EIO:
        return MessageId::ReasonIoError;
    }
    // No text in the table fits; reasonText() and englishReasonText() then turn to otherReason().
    return std::nullopt;
}

namespace {

    // strerrordesc_np() is a GNU extension. Unlike strerror() it does not translate its text by
    // the locale, and it returns null for a number it does not know.
    std::string otherReason(int error)
    {
        // A cause the table does not know keeps the C library's English: an unusual one is
        // better named exactly than translated loosely.
        if (const char* text = ::strerrordesc_np(error))
            return text;
        // Keeps the bare number for a code the C library cannot describe either, so the message is
        // never empty.
        return "Error " + std::to_string(error);
    }

} // namespace

// Words a cause in the installed language. ENOENT gives ReasonMissing's text, while EINVAL has no
// row and comes out as the C library's "Invalid argument" in every language.
std::string reasonText(int error)
{
    const std::optional<MessageId> id = reasonId(error);
    return id ? msg::text(*id) : otherReason(error);
}

// Takes the same way as reasonText() but through the English store, so the two differ only for
// errors that have a row in the table.
std::string englishReasonText(int error)
{
    const std::optional<MessageId> id = reasonId(error);
    return id ? msg::englishText(*id) : otherReason(error);
}

} // namespace velmora
