<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>TMainForm</name>
    <message>
        <source>入力ファイル（複数選択可）</source>
        <translation>&amp;Input files (select several)</translation>
    </message>
    <message>
        <source>出力先フォルダ</source>
        <translation>&amp;Output folder</translation>
    </message>
    <message>
        <source>スケーリング</source>
        <translation>&amp;Scaling</translation>
    </message>
    <message>
        <source>縮小化倍率</source>
        <translation>&amp;Reduce by</translation>
    </message>
    <message>
        <source>出力ベースファイル名</source>
        <translation>Output &amp;base name</translation>
    </message>
    <message>
        <source>分割幅</source>
        <translation>Tile &amp;width</translation>
    </message>
    <message>
        <source>分割高さ</source>
        <translation>Tile &amp;height</translation>
    </message>
    <message>
        <source>限界再分割数</source>
        <translation>&amp;Max. level</translation>
    </message>
    <message>
        <source>実行(&amp;x)</source>
        <translation>E&amp;xecute</translation>
    </message>
    <message>
        <source>カーソル位置まで選択</source>
        <translation>Select to &amp;cursor</translation>
    </message>
    <message>
        <source>完了報告</source>
        <translation>No&amp;tify</translation>
    </message>
    <message>
        <source>実行動作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>8bitBMP ヒストグラム解析</source>
        <translation>8-bit BMP histogr&amp;am</translation>
    </message>
    <message>
        <source>8bitBMP 単純縮小化</source>
        <translation>8-bit BMP re&amp;duce</translation>
    </message>
    <message>
        <source>ログ出力</source>
        <translation>Write &amp;log</translation>
    </message>
    <message>
        <source>24bitBMP -&gt; グレースケール</source>
        <translation>24-bit BMP -&gt; &amp;grayscale</translation>
    </message>
    <message>
        <source>選択中のファイルを開く</source>
        <translation>Open the selected &amp;file</translation>
    </message>
    <message>
        <source>8bitBMP 画像分割切り出し</source>
        <translation>8-bit BMP tile &amp;pyramid</translation>
    </message>
    <message>
        <source>タイル索引</source>
        <translation>Tile ind&amp;ex</translation>
    </message>
    <message>
        <source>タイルごとの元画像の範囲 (PREFIXtiles.tsv) と説明 (PREFIXpyramid.json) も書き出す</source>
        <translation>Also writes each tile&apos;s window of source pixels (PREFIXtiles.tsv) and a description of the pyramid (PREFIXpyramid.json)</translation>
    </message>
    <message>
        <source>ビューア</source>
        <translation>&amp;Viewer</translation>
    </message>
    <message>
        <source>ブラウザで開けるビューア (PREFIXviewer.html) も書き出す (タイル索引を含む)</source>
        <translation>Also writes a page that shows the pyramid in a browser (PREFIXviewer.html); it brings the tile index</translation>
    </message>
    <message>
        <source>最小再分割数</source>
        <translation>Mi&amp;n. level</translation>
    </message>
    <message>
        <source>出力と同じ名前のファイルが既にあるとき: 書き直す / 残してスキップと数える (中断した実行の再開) / 何も書き込まずに終了する</source>
        <translation>When a file of an output&apos;s name exists already: write it again / keep it and count it as skipped (resumes a cut run) / write nothing and stop</translation>
    </message>
    <message>
        <source>既存の出力: 置き換える</source>
        <translation>Existing outputs: replace</translation>
    </message>
    <message>
        <source>既存の出力: 残す (再開)</source>
        <translation>Existing outputs: keep (resume)</translation>
    </message>
    <message>
        <source>既存の出力: あれば中止</source>
        <translation>Existing outputs: stop if any</translation>
    </message>
    <message>
        <source>中止 (Esc)</source>
        <translation>Stop (Esc)</translation>
    </message>
    <message>
        <source> – %1 selected</source>
        <translation> – %1 selected</translation>
    </message>
    <message>
        <source>ビットマップファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*</source>
        <translation>Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>画像ファイル(*.bmp;*.png;*.tif;*.tiff)|*.bmp;*.png;*.tif;*.tiff</source>
        <translation>Pictures (*.bmp;*.png;*.tif;*.tiff)|*.bmp;*.png;*.tif;*.tiff</translation>
    </message>
    <message>
        <source>ほか %1 件</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>出力ファイルと同じ名前のファイルが %1 件あります。</source>
        <translation>Files with an output&apos;s name exist already: %1</translation>
    </message>
    <message>
        <source>すべて置き換える(&amp;R)</source>
        <translation>&amp;Replace All</translation>
    </message>
    <message>
        <source>既存を残す(&amp;S)</source>
        <translation>&amp;Skip Existing</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Velmora の設定 (*.ini);;すべてのファイル (*)</source>
        <translation>Velmora settings (*.ini);;All files (*)</translation>
    </message>
    <message>
        <source>設定を保存...</source>
        <translation>&amp;Save Settings...</translation>
    </message>
    <message>
        <source>設定を保存</source>
        <translation>Save Settings</translation>
    </message>
    <message>
        <source>設定を読み込む...</source>
        <translation>&amp;Load Settings...</translation>
    </message>
    <message>
        <source>設定を読み込む</source>
        <translation>Load Settings</translation>
    </message>
    <message>
        <source>設定ファイルを書き込めません。</source>
        <translation>Cannot write the settings file.</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めません。</source>
        <translation>Cannot read the settings file.</translation>
    </message>
    <message>
        <source>設定ファイルに、このバージョンの知らない項目があります。
それらを除いて読み込みました。</source>
        <translation>The settings file holds entries this version does not know.
It was read without them.</translation>
    </message>
    <message>
        <source>入力ファイル: クリック、Ctrl+クリック、Shift+クリックで選択、F5 で読み直す</source>
        <translation>Input files: select with click, Ctrl+click and Shift+click; F5 reads the folder again</translation>
    </message>
    <message>
        <source>フォルダの一覧: ダブルクリックまたは Enter でフォルダを開く</source>
        <translation>Folders: double-click one or press Enter to open it</translation>
    </message>
    <message>
        <source>ドライブ: ルート、ホームフォルダ、マウントされたメディア</source>
        <translation>Drive: the root, your home folder or mounted media</translation>
    </message>
    <message>
        <source>ファイルの一覧に表示するファイルの種類</source>
        <translation>Which files the file list shows</translation>
    </message>
    <message>
        <source>選択中のファイルに選んだ動作を実行する</source>
        <translation>Runs the chosen operation over the selected files</translation>
    </message>
    <message>
        <source>カーソルより上のすべてのファイルを選択に加える</source>
        <translation>Adds every file above the cursor to the selection</translation>
    </message>
    <message>
        <source>出力を書き込むフォルダ (空なら表示中のフォルダ)</source>
        <translation>The folder outputs are written to (empty: the folder being browsed)</translation>
    </message>
    <message>
        <source>ヒストグラムの棒を割る数: 1以上の整数 (既定 1)</source>
        <translation>Divisor of the histogram&apos;s bars: a whole number of 1 or more (default 1)</translation>
    </message>
    <message>
        <source>実行の終わりに 実行終了 のメッセージを表示する</source>
        <translation>Shows a message when the run is over</translation>
    </message>
    <message>
        <source>縮小化倍率: 1以上の整数 (既定 2)</source>
        <translation>Reduction factor: a whole number of 1 or more (default 2)</translation>
    </message>
    <message>
        <source>8ビットのBMPの画素値のヒストグラムを描き、_histgram.txt に書き出す</source>
        <translation>Draws the histogram of the pixel values of 8-bit BMP files and writes it to _histgram.txt</translation>
    </message>
    <message>
        <source>8ビットのBMPを縮小化倍率で縮小する</source>
        <translation>Reduces 8-bit BMP files by the reduction factor</translation>
    </message>
    <message>
        <source>ヒストグラムを _histgram.txt に書き出す</source>
        <translation>Writes the histogram to _histgram.txt</translation>
    </message>
    <message>
        <source>24ビットのBMPを、BmpHeadBase.dat のヘッダとパレットで8ビットのグレースケールにする</source>
        <translation>Makes 24-bit BMP files 8-bit grayscale, on the header and palette of BmpHeadBase.dat</translation>
    </message>
    <message>
        <source>カーソル位置の選択中のファイルを、デスクトップの関連付けられたプログラムで開く</source>
        <translation>Opens the selected file under the cursor with the desktop&apos;s program for it</translation>
    </message>
    <message>
        <source>出力ファイル名の先頭: 番号と .bmp が続く (既定 _output)</source>
        <translation>The start of every output&apos;s name, followed by its number and .bmp (default _output)</translation>
    </message>
    <message>
        <source>8ビットのBMPをタイルのピラミッドに切り分ける</source>
        <translation>Cuts 8-bit BMP files into a pyramid of tiles</translation>
    </message>
    <message>
        <source>タイルの幅 (画素): 1から65535までの整数 (既定 80)</source>
        <translation>Tile width in pixels: a whole number from 1 to 65535 (default 80)</translation>
    </message>
    <message>
        <source>タイルの高さ (画素): 1から65535までの整数 (既定 60)</source>
        <translation>Tile height in pixels: a whole number from 1 to 65535 (default 60)</translation>
    </message>
    <message>
        <source>最も高い段: 1以上の整数 (既定 3)</source>
        <translation>The highest tile level: a whole number of 1 or more (default 3)</translation>
    </message>
    <message>
        <source>書き出す最も低い段: 1から限界再分割数までの整数 (既定 1)</source>
        <translation>The lowest tile level written: a whole number from 1 to the highest level (default 1)</translation>
    </message>
    <message>
        <source>フォルダ</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>入力ファイル</source>
        <translation>Input files</translation>
    </message>
    <message>
        <source>ドライブ</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>ファイルの種類</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>既存の出力</source>
        <translation>Existing outputs</translation>
    </message>
    <message>
        <source>ヒストグラムのグラフ</source>
        <translation>Histogram graph</translation>
    </message>
    <message>
        <source>統計</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>この実行のコマンドラインをコピー</source>
        <translation>&amp;Copy the Run&apos;s Command Line</translation>
    </message>
    <message>
        <source>BMP、PNG、TIFF の画像ファイル以外はドロップできません。
何も選択しませんでした。</source>
        <translation>Only BMP, PNG and TIFF pictures can be dropped here.
Nothing was selected.</translation>
    </message>
    <message>
        <source>フォルダは一つだけ、ファイルと混ぜずにドロップしてください。</source>
        <translation>Drop one folder alone, without files.</translation>
    </message>
    <message>
        <source>フォルダを開けません。</source>
        <translation>Cannot open the folder.</translation>
    </message>
    <message>
        <source>読めない入力や形式の異なる入力を飛ばして次の入力へ進み、失敗した入力を最後にまとめて示す (velmora-batch --keep-going)</source>
        <translation>Go on past an input that cannot be read or is of the wrong kind, and list the failed inputs at the end (velmora-batch --keep-going)</translation>
    </message>
    <message>
        <source>失敗しても続行</source>
        <translation>&amp;Keep going</translation>
    </message>
    <message>
        <source>入力ファイルの失敗で実行を終えました。</source>
        <translation>The run ended at an input that failed.</translation>
    </message>
    <message>
        <source>選択した %1 件のうち %2 件は処理していません。</source>
        <translation>%2 of the %1 selected inputs were not processed.</translation>
    </message>
    <message>
        <source>メニュー</source>
        <translation>Men&amp;u</translation>
    </message>
    <message>
        <source>設定の保存と読み込み、この実行のコマンドラインのコピー</source>
        <translation>Save and load settings, copy the run&apos;s command line</translation>
    </message>
</context>
<context>
    <name>velmora::GraphPicture</name>
    <message>
        <source>最大基準</source>
        <translation>fit</translation>
    </message>
    <message>
        <source>対数</source>
        <translation>log</translation>
    </message>
    <message>
        <source>除数 %1</source>
        <translation>divisor %1</translation>
    </message>
    <message>
        <source>値: %1
画素数: %2
割合: %3 %
累積: %4 %</source>
        <translation>Value: %1
Pixels: %2
Share: %3 %
Cumulative: %4 %</translation>
    </message>
    <message>
        <source>画像を PNG に変換できません</source>
        <translation>The picture could not be encoded</translation>
    </message>
    <message>
        <source>画素数の保存</source>
        <translation>Save Pixel Counts</translation>
    </message>
    <message>
        <source>グラフの保存</source>
        <translation>Save Graph</translation>
    </message>
    <message>
        <source>ファイルに保存できませんでした。
</source>
        <translation>Could not save the file.
</translation>
    </message>
    <message>
        <source>グラフをPNG形式で保存(&amp;S)...</source>
        <translation>&amp;Save Graph as PNG...</translation>
    </message>
    <message>
        <source>最大の棒に合わせる(&amp;F)</source>
        <translation>&amp;Fit to the Tallest Bar</translation>
    </message>
    <message>
        <source>対数の高さ(&amp;L)</source>
        <translation>&amp;Logarithmic Heights</translation>
    </message>
    <message>
        <source>累積の曲線(&amp;C)</source>
        <translation>&amp;Cumulative Curve</translation>
    </message>
    <message>
        <source>ファイルごとの比較(&amp;M) – 8 ファイルまで</source>
        <translation>Co&amp;mpare Files – up to 8 files</translation>
    </message>
    <message>
        <source>ファイルごとの比較(&amp;M)</source>
        <translation>Co&amp;mpare Files</translation>
    </message>
    <message>
        <source>画素数をCSV形式で保存(&amp;V)...</source>
        <translation>Save Pixel Counts as CS&amp;V...</translation>
    </message>
    <message>
        <source>棒が上端で切れています (右クリック: 最大の棒に合わせる)</source>
        <translation>Bars cut at the top (right-click: Fit to the Tallest Bar)</translation>
    </message>
</context>
<context>
    <name>velmora::Message</name>
    <message>
        <source>確認</source>
        <comment>Confirm</comment>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>INPUT FILE </source>
        <comment>InputFileCaption</comment>
        <translation>INPUT FILE </translation>
    </message>
    <message>
        <source>ErroeIniSave()</source>
        <comment>WriteFailedCaption</comment>
        <translation>ErroeIniSave()</translation>
    </message>
    <message>
        <source>ErrorIniSave()</source>
        <comment>ReportOpenCaption</comment>
        <translation>ErrorIniSave()</translation>
    </message>
    <message>
        <source>読み出し用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenInput</comment>
        <translation>Cannot open the file for reading.
Another process is holding it.</translation>
    </message>
    <message>
        <source>ファイル読み込みに失敗しました。</source>
        <comment>ReadFailed</comment>
        <translation>Reading the file failed.</translation>
    </message>
    <message>
        <source>入力されたビットマップの形式が異なります。
Paintなどのツールにて正しい形式に変換し直してください。</source>
        <comment>WrongKind</comment>
        <translation>The input bitmap is not of the expected kind.
Convert it to the right kind with a tool such as Paint.</translation>
    </message>
    <message>
        <source>単調縮小画像書き込み用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenOutput</comment>
        <translation>Cannot open the file for writing the reduced picture.
Another process is holding it.</translation>
    </message>
    <message>
        <source>ヘッダ参照用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenTemplate</comment>
        <translation>Cannot open the header template file.
Another process is holding it.</translation>
    </message>
    <message>
        <source>分割画像書き込み用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenTile</comment>
        <translation>Cannot open the file for writing a tile.
Another process is holding it.</translation>
    </message>
    <message>
        <source>実行終了</source>
        <comment>RunOver</comment>
        <translation>Run complete</translation>
    </message>
    <message>
        <source>実行を中止しました。</source>
        <comment>RunStopped</comment>
        <translation>The run was stopped.</translation>
    </message>
    <message>
        <source>グラフ画像書き込み用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenGraph</comment>
        <translation>Cannot open the file for writing the graph picture.
Another process is holding it.</translation>
    </message>
    <message>
        <source>集計表書き込み用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenTable</comment>
        <translation>Cannot open the file for writing the table.
Another process is holding it.</translation>
    </message>
    <message>
        <source>統計書き込み用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenStats</comment>
        <translation>Cannot open the file for writing the statistics.
Another process is holding it.</translation>
    </message>
    <message>
        <source>ファイル書き込みに失敗しました。</source>
        <comment>WriteFailed</comment>
        <translation>Writing the file failed.</translation>
    </message>
    <message>
        <source>記録用ファイルをオープンできません。
他のプロセスによって占有されています。</source>
        <comment>CannotOpenReport</comment>
        <translation>Cannot open the report file.
Another process is holding it.</translation>
    </message>
    <message>
        <source>入力ファイルが短すぎます。
ビットマップのヘッダが途中で切れています。</source>
        <comment>HeaderCut</comment>
        <translation>The input file is too short.
The bitmap header is cut off.</translation>
    </message>
    <message>
        <source>入力ファイルが短すぎます。
ヘッダの示す画素データがファイルに収まっていません。</source>
        <comment>RowsCut</comment>
        <translation>The input file is too short.
The pixel data its header announces does not fit in the file.</translation>
    </message>
    <message>
        <source>入力ファイルの幅または高さが扱える範囲を超えています。
(65536以上の値、またはトップダウン形式のビットマップです)</source>
        <comment>SizeOutOfRange</comment>
        <translation>The input&apos;s width or height is beyond what can be handled.
(65536 or more, or a top-down bitmap)</translation>
    </message>
    <message>
        <source>出力ファイルが入力ファイルと同じです。
入力ファイルは上書きしません。</source>
        <comment>OutputIsInput</comment>
        <translation>The output file is the input file.
An input file is never overwritten.</translation>
    </message>
    <message>
        <source>縮小化倍率が正しくありません。
1以上の整数を指定してください。</source>
        <comment>BadFactor</comment>
        <translation>The reduction factor is not valid.
Give a whole number of 1 or more.</translation>
    </message>
    <message>
        <source>出力先フォルダに書き込めません。
フォルダが存在し、書き込みできることを確認してください。</source>
        <comment>OutputFolderUnusable</comment>
        <translation>Cannot write to the output folder.
Check that the folder exists and can be written to.</translation>
    </message>
    <message>
        <source>出力ベースファイル名が正しくありません。
フォルダの区切り (/) を含まないファイル名を指定してください。</source>
        <comment>BadBasename</comment>
        <translation>The output base name is not valid.
Give a file name without a folder separator (/).</translation>
    </message>
    <message>
        <source>分割幅が正しくありません。
1から65535までの整数を指定してください。</source>
        <comment>BadCropX</comment>
        <translation>The tile width is not valid.
Give a whole number from 1 to 65535.</translation>
    </message>
    <message>
        <source>分割高さが正しくありません。
1から65535までの整数を指定してください。</source>
        <comment>BadCropY</comment>
        <translation>The tile height is not valid.
Give a whole number from 1 to 65535.</translation>
    </message>
    <message>
        <source>最小再分割数が正しくありません。
1から限界再分割数までの整数を指定してください。</source>
        <comment>BadZoomMin</comment>
        <translation>The minimum level is not valid.
Give a whole number from 1 to the maximum level.</translation>
    </message>
    <message>
        <source>出力ファイルと同じ名前のファイルが既にあります。
何も書き込まずに終了します。</source>
        <comment>OutputsExist</comment>
        <translation>A file of an output&apos;s name exists already.
Nothing is written.</translation>
    </message>
    <message>
        <source>リストのインデックスが範囲を超えています (%d)</source>
        <comment>ListIndexError</comment>
        <translation>List index out of bounds (%d)</translation>
    </message>
    <message>
        <source>理由は示されていません</source>
        <comment>ReasonNone</comment>
        <translation>No reason given</translation>
    </message>
    <message>
        <source>読み取り専用のファイルです</source>
        <comment>ReasonReadOnly</comment>
        <translation>Read-only file</translation>
    </message>
    <message>
        <source>他のプロセスが使用中です</source>
        <comment>ReasonInUse</comment>
        <translation>In use by another process</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <comment>ReasonNotRegular</comment>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>ファイルが示すサイズの前で終わっています</source>
        <comment>ReasonEndedEarly</comment>
        <translation>The file ended before its size</translation>
    </message>
    <message>
        <source>その間に他のプロセスによって置き換えられました</source>
        <comment>ReasonReplaced</comment>
        <translation>Replaced by another process meanwhile</translation>
    </message>
    <message>
        <source>4 GiB以上のファイルです</source>
        <comment>ReasonTooLarge</comment>
        <translation>File of 4 GiB or more</translation>
    </message>
    <message>
        <source>この実行の入力ファイルです</source>
        <comment>ReasonIsInput</comment>
        <translation>An input of this run</translation>
    </message>
    <message>
        <source>一時ファイル用の名前です</source>
        <comment>ReasonTempName</comment>
        <translation>A name kept for temporary files</translation>
    </message>
    <message>
        <source>確認の後でファイルが変更されました</source>
        <comment>ReasonChanged</comment>
        <translation>The file changed since its check</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません</source>
        <comment>ReasonDiskFull</comment>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダが存在しません</source>
        <comment>ReasonMissing</comment>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>ファイルではなくフォルダです</source>
        <comment>ReasonIsFolder</comment>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>パスの途中がフォルダではありません</source>
        <comment>ReasonNotFolder</comment>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>アクセス権がありません</source>
        <comment>ReasonNoAccess</comment>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>操作が許可されていません</source>
        <comment>ReasonNotPermitted</comment>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです</source>
        <comment>ReasonReadOnlyFs</comment>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>使用中です</source>
        <comment>ReasonBusy</comment>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>実行中のプログラムが使用しています</source>
        <comment>ReasonProgramBusy</comment>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます</source>
        <comment>ReasonNameTooLong</comment>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>シンボリックリンクの階層が深すぎます</source>
        <comment>ReasonLinkLoop</comment>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>リンクが多すぎます</source>
        <comment>ReasonTooManyLinks</comment>
        <translation>Too many links</translation>
    </message>
    <message>
        <source>入出力エラーが発生しました</source>
        <comment>ReasonIoError</comment>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source> ほか %1 件</source>
        <comment>DetailMoreOutputs</comment>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>中止した位置: %1/%2 件目 %3 の途中 (タイル %4/%5 枚の後)</source>
        <comment>DetailStoppedInside</comment>
        <translation>Stopped in input %1/%2, %3, after tile %4/%5</translation>
    </message>
    <message>
        <source>中止した位置: %1/%2 件目 %3 の後</source>
        <comment>DetailStoppedAfter</comment>
        <translation>Stopped after input %1/%2, %3</translation>
    </message>
    <message>
        <source>書き込み %1 件、スキップ %2 件、失敗 %3 件</source>
        <comment>RunSummary</comment>
        <translation>Written %1, skipped %2, failed %3</translation>
    </message>
    <message>
        <source>書き込み %1 件、スキップ %2 件、失敗 %3 件、%4 で中止</source>
        <comment>RunSummaryStopped</comment>
        <translation>Written %1, skipped %2, failed %3, stopped at %4</translation>
    </message>
    <message>
        <source>二つの入力ファイルの出力が同じ名前になります。
出力ベースファイル名に {n} を加えるなどして名前を分けてください。</source>
        <comment>OutputNameClash</comment>
        <translation>The outputs of two input files would have the same name.
Tell them apart, for example by adding {n} to the output base name.</translation>
    </message>
</context>
<context>
    <name>velmora::RunProgressView</name>
    <message>
        <source> – 残り %1</source>
        <translation> – %1 left</translation>
    </message>
    <message>
        <source> 既存 %1 件</source>
        <translation> %1 kept</translation>
    </message>
</context>
<context>
    <name>velmora::StatisticsText</name>
    <message>
        <source>画素数 0: 画素がないため、統計はありません。</source>
        <translation>Pixels 0: with no pixels there are no statistics.</translation>
    </message>
    <message>
        <source>画素数 %1</source>
        <translation>Pixels %1</translation>
    </message>
    <message>
        <source>最小 %1</source>
        <translation>Min %1</translation>
    </message>
    <message>
        <source>最大 %1</source>
        <translation>Max %1</translation>
    </message>
    <message>
        <source>平均 %1</source>
        <translation>Mean %1</translation>
    </message>
    <message>
        <source>標準偏差 %1</source>
        <translation>Std. dev. %1</translation>
    </message>
    <message>
        <source>中央値 %1</source>
        <translation>Median %1</translation>
    </message>
    <message>
        <source>最頻値 %1</source>
        <translation>Mode %1</translation>
    </message>
    <message>
        <source>%1%点 %2</source>
        <translation>P%1 %2</translation>
    </message>
</context>
</TS>
