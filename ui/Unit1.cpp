#include "ui/Unit1.h"

#include "engine/ops/operation.h"
#include "engine/ops/operations.h"
#include "engine/output/names.h"
#include "engine/run/batch_run.h"
#include "engine/run/plan.h"
#include "engine/run/preset.h"
#include "engine/run/run_summary.h"
#include "engine/run/settings.h"
#include "platform/messages.h"
#include "ui/command_line.h"
#include "ui/file_list.h"
#include "ui/run_progress.h"
#include "ui_Unit1.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr int kShortHeight = 236; // every control but the graph lies above it
constexpr int kTallHeight = 656;  // the graph, 248 to 617, and its statistics under it show whole
constexpr int kClientWidth = 656;
constexpr int kLeft = 189, kTop = 107;

// The layout's fonts are Windows fonts; these are the Japanese fonts Debian installs
// (fonts-ipafont-gothic) and two common others, so every caption renders.
constexpr const char* kWindowFont = "ＭＳ Ｐゴシック";
constexpr const char* kExecuteFont = "HGS創英角ｺﾞｼｯｸUB";

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QString::fromUtf8(kWindowFont),
                               { QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP") });
    // An ultra-bold gothic: the nearest installed is IPAGothic, drawn bold.
    QFont::insertSubstitutions(QString::fromUtf8(kExecuteFont),
                               { QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP") });
}

QFont layoutFont(const char* family, int pixels)
{
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    return font;
}

QColor windowColour() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Base); }

void setFieldColour(QLineEdit* field, const QColor& colour)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour); // every colour group: the disabled one shows too
    field->setPalette(palette);
}

void disableField(QLineEdit* field)
{
    field->setEnabled(false);
    setFieldColour(field, QColor(192, 192, 192));
}

void enableField(QLineEdit* field)
{
    field->setEnabled(true);
    setFieldColour(field, windowColour());
}

// An option field of a setting, enabled or greyed: an edit field shows it in its colour too.
void setOptionField(QWidget* field, bool on)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        on ? enableField(edit) : disableField(edit);
    else
        field->setEnabled(on);
}

// The layout was made for the Japanese captions. A translated caption longer than its place takes
// the free room to its right, up to the next control beside it, so that it shows whole.
void fitCaptions(QWidget& form)
{
    constexpr int kGap = 4;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w))
            continue;
        const int wanted = w->sizeHint().width();
        if (wanted <= w->width() || w->parentWidget() == nullptr)
            continue;
        int limit = w->parentWidget()->width();
        for (QObject* o : w->parentWidget()->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (s == nullptr || s == w || s->isWindow())
                continue;
            const QRect r = s->geometry();
            if (r.left() > w->x() && r.top() <= w->geometry().bottom() && r.bottom() >= w->y())
                limit = std::min(limit, r.left() - kGap);
        }
        w->resize(std::max(w->width(), std::min(wanted, limit - w->x())), w->height());
    }
}

// The fields as a run reads them before every input. They are read again only after one of
// them changed (the user may change them while an unowned box is open); reading them all at
// every one of thousands of inputs cost a noticeable share of a run.
class FieldReader : public SettingsPort
{
public:
    explicit FieldReader(TMainForm& form) : m_form(form)
    {
        for (QLineEdit* field : form.findChildren<QLineEdit*>())
            QObject::connect(field, &QLineEdit::textChanged, &m_watch, [this] { m_fresh.reset(); });
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
            if (button->isCheckable())
                QObject::connect(button, &QAbstractButton::toggled, &m_watch, [this] { m_fresh.reset(); });
    }
    RunRequest read() override
    {
        if (!m_fresh) {
            m_fresh = m_form.readFields();
            if (existing)
                m_fresh->existing = *existing;
        }
        return *m_fresh;
    }
    // The answer to the existing-outputs box, which holds for this run over the combo box.
    std::optional<ExistingOutputs> existing;

private:
    const TMainForm& m_form;
    QObject m_watch; // the connections end with the reader
    std::optional<RunRequest> m_fresh;
};

// Closing stops the run as Stop does; the window is then going, and the box that would say the run
// was stopped would only hold the close up.
// The box that ends a run lists every failed file with its cause under "Show details".
class RunMessages : public MessagePort
{
public:
    RunMessages(QtMessages& messages, const bool& closing) : m_messages(messages), m_closing(closing) { }
    void show(MessageId text, std::string_view caption, Owner owner, std::string_view detail) override
    {
        if (m_closing && text == MessageId::RunStopped)
            return;
        if (progress != nullptr && run != nullptr && text == MessageId::RunOver)
            progress->finish(run->where);
        if (run != nullptr && (text == MessageId::RunOver || text == MessageId::RunStopped)) {
            QStringList lines;
            for (const std::string& line : runFailures(*run))
                lines << QFile::decodeName(QByteArray::fromStdString(line));
            m_messages.setNextDetails(lines.join(u'\n'));
        }
        m_messages.show(text, caption, owner, detail);
    }
    const RunContext* run = nullptr;
    RunProgressView* progress = nullptr;

private:
    QtMessages& m_messages;
    const bool& m_closing;
};

// The list as a run walks it.
class RunList : public FileListPort
{
public:
    explicit RunList(FileList& list) : m_list(list) { }
    int SelCount() override { return m_list.SelCount(); }
    bool Selected(int index) override { return m_list.Selected(index); }
    void setItemIndex(int index) override { m_list.setItemIndex(index); }
    std::string FileName() override { return m_list.FileName(); }
    std::vector<std::string> selectedPaths() override { return m_list.selectedPaths(); }

private:
    FileList& m_list;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TMainForm>())
{
    installFontSubstitutes();
    ui->setupUi(this);
    setAcceptDrops(true);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(layoutFont(kWindowFont, 12));
    QFont executeFont = layoutFont(kExecuteFont, 15);
    executeFont.setItalic(true);
    executeFont.setBold(true);
    ui->Button_OK->setFont(executeFont);
    QPalette executePalette = ui->Button_OK->palette();
    executePalette.setColor(QPalette::ButtonText, Qt::black);
    ui->Button_OK->setPalette(executePalette);
    ui->Button_allSelect->setFont(layoutFont(kWindowFont, 11));
    if (installedLanguage() != Language::Japanese)
        fitCaptions(*this);

    // The bindings of the browsing controls: drive -> folder list -> file list <- filter.
    // The design's two filters, then every kind of picture Velmora reads.
    ui->FilterComboBox->setFilter(tr("ビットマップファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*") + u'|'
                                  + tr("画像ファイル(*.bmp;*.png;*.tif;*.tiff)|*.bmp;*.png;*.tif;*.tiff"));
    ui->FileListBox->setMask(ui->FilterComboBox->mask());
    connect(ui->FilterComboBox, &FilterSelector::maskChosen, ui->FileListBox, &FileList::setMask);
    connect(ui->DirectoryListBox, &FolderList::directoryChanged, ui->FileListBox,
            [this](const QString& folder) { ui->FileListBox->setDirectory(folder); });
    connect(ui->DirectoryListBox, &FolderList::directoryChanged, ui->DriveComboBox, &DriveSelector::showFolder);
    connect(ui->DriveComboBox, &DriveSelector::driveChosen, this, [this](const QString& root) {
        if (!ui->DirectoryListBox->setDirectory(root))
            ui->DriveComboBox->showFolder(ui->DirectoryListBox->directory());
    });

    connect(ui->Image_graph, &GraphPicture::histogramShown, ui->Label_stats, &StatisticsText::showCounts);
    ui->Image_graph->setCaption(ui->Label_stats); // saved with the graph, as shown under it
    connect(ui->FileListBox, &FileList::selectedCountChanged, this, &TMainForm::showSelectedCount);
    connect(ui->Button_OK, &QPushButton::clicked, this, &TMainForm::Button_OKClick);
    connect(ui->Button_allSelect, &QPushButton::clicked, this, &TMainForm::Button_allSelectClick);
    connect(ui->Button_FileOpen, &QPushButton::clicked, this, &TMainForm::Button_FileOpenClick);
    // A mode's handler runs when its button becomes the chosen one, by click, arrow key or code.
    // Each operation names its button; one without a handler of its own enables its fields.
    const std::pair<QRadioButton*, void (TMainForm::*)()> handlers[] = {
        { ui->RadioButton_toGray, &TMainForm::RadioButton_toGrayClick },
        { ui->RadioButton_planeminimize, &TMainForm::RadioButton_planeminimizeClick },
        { ui->RadioButton_Histgram, &TMainForm::RadioButton_HistgramClick },
        { ui->RadioButton_CropImg, &TMainForm::RadioButton_CropImgClick },
    };
    for (const Operation& op : allOperations()) {
        QRadioButton* button = findChild<QRadioButton*>(QLatin1String(op.button));
        void (TMainForm::*handler)() = nullptr;
        for (const auto& [designed, its] : handlers)
            handler = designed == button ? its : handler;
        connect(button, &QRadioButton::toggled, this, [this, handler, mode = op.mode](bool on) {
            if (on && handler)
                (this->*handler)();
            else if (on)
                enableModeFields(mode);
        });
    }

    // The run's progress and its Stop, hidden but during a run, in the free space under the
    // operations: no control of the layout moves.
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar_run"));
    m_progressBar->setGeometry(464, 128, 185, 8);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("Label_progress"));
    m_progressLabel->setGeometry(464, 140, 185, 14);
    m_progressLabel->hide();
    m_stopButton = new QPushButton(tr("中止 (Esc)"), this);
    m_stopButton->setObjectName(QStringLiteral("Button_stop"));
    m_stopButton->setGeometry(560, 158, 89, 22);
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    m_stopButton->hide();
    connect(m_stopButton, &QPushButton::clicked, this, &TMainForm::stopRun);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TMainForm::stopRun);

    m_ws.StartDir = currentFolder();
    m_ws.ProgramDir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const QString start = QFile::decodeName(m_ws.StartDir.c_str());
    ui->DriveComboBox->refill(start);
    ui->DirectoryListBox->setDirectory(start); // the file list follows, cursor on entry 0
    ui->Edit_Dir->setText(start);
    // The viewer page shows what the index describes: choosing it chooses the index, and leaving
    // the index out leaves the viewer out.
    connect(ui->CheckBox_viewer, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ui->CheckBox_index->setChecked(true);
    });
    connect(ui->CheckBox_index, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            ui->CheckBox_viewer->setChecked(false);
    });
    DisableOptionFields();
    enableField(ui->Edit_basename);
    ui->Button_OK->setFocus();

    // The window's own commands, on its context menu (a right-click where no control has a menu
    // of its own) and their keys.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto command = [this](const QString& text, const char* name, const QKeySequence& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    const QString presetFilter = tr("Velmora の設定 (*.ini);;すべてのファイル (*)");
    connect(command(tr("設定を保存..."), "Action_savePreset", QKeySequence::Save), &QAction::triggered, this,
            [this, presetFilter] {
                QString path = QFileDialog::getSaveFileName(this, tr("設定を保存"), QString(), presetFilter);
                if (path.isEmpty())
                    return;
                if (QFileInfo(path).suffix().isEmpty())
                    path += QStringLiteral(".ini");
                savePreset(path);
            });
    connect(command(tr("この実行のコマンドラインをコピー"), "Action_copyCommandLine",
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)),
            &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(batchCommandLine()); });
    connect(command(tr("設定を読み込む..."), "Action_loadPreset", QKeySequence::Open), &QAction::triggered, this,
            [this, presetFilter] {
                const QString path = QFileDialog::getOpenFileName(this, tr("設定を読み込む"), QString(), presetFilter);
                if (!path.isEmpty())
                    loadPreset(path);
            });

    // The same commands on a button where a user looks for them, in the room beside the file
    // list's caption: a right-click on the window's background is found by few.
    auto* menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("Button_menu"));
    menuButton->setText(tr("メニュー"));
    menuButton->setToolTip(tr("設定の保存と読み込み、この実行のコマンドラインのコピー"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->addActions(actions());
    menuButton->setGeometry(150, 6, 62, 17);
    setTabOrder(ui->Button_allSelect, menuButton);

    // The controls without a caption of their own are named for screen readers; a field takes
    // the name of the caption that points to it (its buddy).
    ui->DirectoryListBox->setAccessibleName(tr("フォルダ"));
    ui->FileListBox->setAccessibleName(tr("入力ファイル"));
    ui->DriveComboBox->setAccessibleName(tr("ドライブ"));
    ui->FilterComboBox->setAccessibleName(tr("ファイルの種類"));
    ui->ComboBox_existing->setAccessibleName(tr("既存の出力"));
    ui->Image_graph->setAccessibleName(tr("ヒストグラムのグラフ"));
    ui->Label_stats->setAccessibleName(tr("統計"));
    placeOnScreen();
}

void TMainForm::placeOnScreen()
{
    // The usual place, on the screen that holds the pointer, where the window fits there whole;
    // else as near it as fits the screen's available area (its top left corner for a window
    // larger than that area): the window keeps the size its layout needs.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        moveFrameTo({ kLeft, kTop });
        return;
    }
    const QRect area = screen->availableGeometry();
    const QPoint usual = screen->geometry().topLeft() + QPoint(kLeft, kTop);
    moveFrameTo(keptInside(usual, area));
}

QPoint TMainForm::keptInside(QPoint frameAt, const QRect& area) const
{
    // The frame the platform adds is known once shown; before, the client area counts.
    const QSize frame = frameGeometry().size().expandedTo(size());
    frameAt.setX(std::max(area.left(), std::min(frameAt.x(), area.right() + 1 - frame.width())));
    frameAt.setY(std::max(area.top(), std::min(frameAt.y(), area.bottom() + 1 - frame.height())));
    return frameAt;
}

void TMainForm::moveFrameTo(QPoint frameAt)
{
    move(frameAt);
    // Platforms differ in whether a window's position counts its frame: the frame goes where asked.
    const QPoint off = frameAt - frameGeometry().topLeft();
    if (!off.isNull())
        move(pos() + off);
}

void TMainForm::applyFields(const RunRequest& run)
{
    // What has no field (the threads) is kept as the preset gave it, for the runs to come.
    m_applied = run;
    for (const Setting& s : settingRows()) {
        const std::string value = s.get(run);
        const auto choice = [&] {
            const auto at = std::find(s.choices.begin(), s.choices.end(), value);
            return static_cast<int>(at - s.choices.begin());
        };
        if (!s.buttons.empty()) {
            findChild<QRadioButton*>(QLatin1String(s.buttons[static_cast<std::size_t>(choice())]))->setChecked(true);
            continue;
        }
        QObject* const field = s.field.empty() ? nullptr : findChild<QObject*>(QLatin1String(s.field));
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->setText(QFile::decodeName(QByteArray::fromStdString(value)));
        else if (auto* box = qobject_cast<QCheckBox*>(field))
            box->setChecked(s.key == "index" ? run.index || run.viewer : value == "true");
        else if (auto* combo = qobject_cast<QComboBox*>(field))
            combo->setCurrentIndex(choice());
    }
}

namespace {
// One word for a POSIX shell, whatever bytes it holds.
QString shellWord(const QString& word)
{
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}
} // namespace

QString TMainForm::batchCommandLine() const
{
    RunRequest run = readFields();
    // An empty or relative folder is taken from the folder being browsed, the current one.
    run.outputDir =
        QFile::encodeName(QDir::current().absoluteFilePath(QFile::decodeName(run.outputDir.c_str()))).toStdString();
    const QString program = findBatchProgram(QCoreApplication::applicationDirPath());
    QStringList words{ QStringLiteral("cd"), QStringLiteral("--"), shellWord(QFile::decodeName(m_ws.StartDir.c_str())),
                       QStringLiteral("&&"), shellWord(program) };
    for (const std::string& arg : settingArguments(run, false))
        words << shellWord(QFile::decodeName(QByteArray::fromStdString(arg)));
    words << QStringLiteral("--");
    for (const std::string& path : ui->FileListBox->selectedPaths())
        words << shellWord(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath());
    return words.join(u' ');
}

bool TMainForm::savePreset(const QString& path)
{
    const std::string text = presetText(readFields());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)
        && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit())
        return true;
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(msg::text(MessageId::Confirm)),
                    tr("設定ファイルを書き込めません。"), QMessageBox::Ok, this);
    box.setInformativeText(path + QStringLiteral(": ") + file.errorString());
    m_messages.ask(box);
    return false;
}

bool TMainForm::loadPreset(const QString& path)
{
    const auto tell = [this](const QString& text, const QString& detail) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(msg::text(MessageId::Confirm)), text, QMessageBox::Ok,
                        this);
        box.setInformativeText(detail);
        box.setTextFormat(Qt::PlainText);
        m_messages.ask(box);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(tr("設定ファイルを読み込めません。"), path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const PresetRead read =
        readPreset(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), readFields());
    if (!read.ok()) {
        tell(tr("設定ファイルを読み込めません。"),
             QStringLiteral("%1:%2: %3").arg(path).arg(read.errorLine).arg(QString::fromStdString(read.error)));
        return false;
    }
    applyFields(read.run);
    if (!read.unknownKeys.empty()) {
        QStringList keys;
        for (const std::string& key : read.unknownKeys)
            keys << QString::fromStdString(key);
        tell(tr("設定ファイルに、このバージョンの知らない項目があります。\nそれらを除いて読み込みました。"),
             path + QStringLiteral(": ") + keys.join(QStringLiteral(", ")));
    }
    return true;
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::selectFiles(const QStringList& paths)
{
    FileList* list = ui->FileListBox;
    const QDir folder(list->directory());
    int first = -1;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        // QDir compares canonical paths: a folder reached through a link is the same folder.
        if (file.absoluteDir() != folder)
            continue;
        const QList<QListWidgetItem*> found = list->findItems(file.fileName(), Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        found.first()->setSelected(true);
        const int row = list->row(found.first());
        first = first < 0 ? row : std::min(first, row);
    }
    if (first >= 0)
        list->setItemIndex(first);
}

void TMainForm::FormDestroy() { }

RunRequest TMainForm::readFields() const
{
    RunRequest run = m_applied;
    for (const Setting& s : settingRows()) {
        std::string text;
        if (!s.buttons.empty()) {
            for (std::size_t i = 0; i < s.buttons.size(); ++i)
                if (findChild<QRadioButton*>(QLatin1String(s.buttons[i]))->isChecked())
                    text = s.choices[i];
            if (text.empty())
                continue; // no mode chosen yet: the first
        } else if (s.field.empty()) {
            continue;
        }
        QObject* const field = s.field.empty() ? nullptr : findChild<QObject*>(QLatin1String(s.field));
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            text = s.type == SettingType::Text ? QFile::encodeName(edit->text()).toStdString()
                                               : edit->text().toStdString();
        else if (auto* box = qobject_cast<QCheckBox*>(field))
            text = box->isChecked() ? "true" : "false";
        else if (auto* combo = qobject_cast<QComboBox*>(field))
            text = s.choices[static_cast<std::size_t>(std::max(0, combo->currentIndex()))];
        setFromField(s, text, run);
    }
    // The viewer page shows what the index describes: it comes with it.
    run.index = run.index || run.viewer;
    return run;
}

void TMainForm::Button_OKClick()
{
    // One run at a time: a run inside a run would clear ColorNum and release the input the
    // outer run still holds. The button is disabled too, which also silences Alt+X.
    if (m_running)
        return;
    m_running = true;
    const bool hadFocus = ui->Button_OK->hasFocus();
    ui->Button_OK->setEnabled(false);
    const auto done = qScopeGuard([this, hadFocus] {
        m_running = false;
        ui->Button_OK->setEnabled(true);
        if (hadFocus)
            ui->Button_OK->setFocus();
        if (m_closeRequested)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });

    // Fields that would write outside the output folder, or could make no tile, are refused
    // before anything is read, each by the field's name and its text, by the rules velmora-batch
    // keeps too.
    const RunRequest settings = readFields();
    if (const std::optional<SettingRefusal> refused = checkSettings(settings)) {
        const auto* field = findChild<QLineEdit*>(QLatin1String(refused->setting->field));
        const std::string text =
            field ? QFile::encodeName(field->text()).toStdString() : refused->setting->get(settings);
        m_messages.show(*refused->setting->refusal, msg::text(MessageId::Confirm), Owner::MainWindow,
                        "「" + text + "」");
        return;
    }

    // Outputs of two inputs under one name ("{name}" of a.bmp in two folders): the second would
    // replace the first.
    if (const std::optional<StemClash> clash =
            settings.mode == RunMode::Histgram ? std::nullopt : stemClash(settings, ui->FileListBox->selectedPaths())) {
        m_messages.show(MessageId::OutputNameClash, msg::text(MessageId::Confirm), Owner::MainWindow,
                        clash->first + ", " + clash->second + ": " + clash->stem);
        return;
    }
    std::optional<ExistingOutputs> existing;
    if (!askAboutExistingOutputs(settings, existing))
        return;

    FieldReader fields(*this);
    fields.existing = existing;
    RunList list(*ui->FileListBox);
    RunMessages messages(m_messages, m_closeRequested);
    RunContext ctx(m_files, messages, fields);
    messages.run = &ctx;
    m_stop.clear();
    ctx.stop = &m_stop;
    ctx.announceStop = true;
    ctx.boxesWait = true;
    RunProgressView progress(this, m_progressBar, m_progressLabel, m_stopButton, ui->Panel_pyramid);
    ctx.progress = &progress;
    messages.progress = &progress;
    ctx.histogramColumns = ui->Image_graph->columnsOfNextHistogram(); // for the graph's comparison
    ctx.keepGoing = settings.keepGoing;
    RunEnd end = RunEnd::Completed;
    try {
        end = RunBatch(m_ws, ctx, list, &ui->Image_graph->canvas());
    } catch (const std::exception& e) {
        // The list's index error, or memory for an input running out: shown, and the window
        // carries on.
        m_messages.showError(QString::fromUtf8(e.what()));
    }
    // A refused input ended the run before the 実行終了 box: what was done, and what of the
    // selection was left, are said here as velmora-batch's last line says them. Without a
    // template no input was taken up, and its message says all there is.
    if (end == RunEnd::InputFailed && !ctx.failedInputs.empty() && readFields().endReport) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(msg::text(MessageId::Confirm)),
                        tr("入力ファイルの失敗で実行を終えました。"), QMessageBox::Ok, this);
        const std::int64_t left = std::max<std::int64_t>(0, ctx.where.inputs - ctx.where.input);
        box.setInformativeText(QString::fromStdString(runSummaryLine(runSummary(ctx))) + u'\n'
                               + tr("選択した %1 件のうち %2 件は処理していません。").arg(ctx.where.inputs).arg(left));
        box.setTextFormat(Qt::PlainText);
        m_messages.ask(box);
    }
    // The run may have written into the listed folder: its outputs show at once.
    ui->FileListBox->rereadKeepingSelection();
}

bool TMainForm::askAboutExistingOutputs(const RunRequest& settings, std::optional<ExistingOutputs>& answer)
{
    // 残す and あれば中止 have said what to do already; the histogram's one report is rewritten
    // at every run, as it always was.
    if (settings.existing != ExistingOutputs::Replace || settings.mode == RunMode::Histgram)
        return true;
    struct
    {
        RunRequest run;
        std::vector<std::string> inputs;
    } plan{ settings, ui->FileListBox->selectedPaths() };
    if (plan.inputs.empty())
        return true;
    // One look at the folder first: the plan reads every input's header, which a folder holding
    // no file of this mode's output names (the usual fresh folder) need not cost.
    const QDir folder(plan.run.outputDir.empty() ? QStringLiteral(".") : QFile::decodeName(plan.run.outputDir.c_str()));
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (std::none_of(names.begin(), names.end(), [&](const QString& name) {
            return outputNumberOf(plan.run, QFile::encodeName(name).toStdString()).has_value();
        }))
        return true;
    const std::vector<std::string> taken = takenOutputNames(plan.run, plan.inputs, m_files);
    if (taken.empty())
        return true;

    constexpr std::size_t kNamed = 5;
    QStringList named;
    for (std::size_t i = 0; i < std::min(kNamed, taken.size()); ++i)
        named << QFile::decodeName(
            QByteArray::fromStdString(shownPath(m_files, taken[i], plan.run.outputDir, m_ws.StartDir)));
    if (taken.size() > kNamed)
        named << tr("ほか %1 件").arg(taken.size() - kNamed);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(msg::text(MessageId::Confirm)),
                    tr("出力ファイルと同じ名前のファイルが %1 件あります。").arg(taken.size()), QMessageBox::NoButton,
                    this);
    box.setInformativeText(named.join(u'\n'));
    box.setTextFormat(Qt::PlainText);
    QPushButton* replace = box.addButton(tr("すべて置き換える(&R)"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("Button_replaceAll"));
    QPushButton* skip = box.addButton(tr("既存を残す(&S)"), QMessageBox::AcceptRole);
    skip->setObjectName(QStringLiteral("Button_skipExisting"));
    QPushButton* cancel = box.addButton(tr("キャンセル"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_cancelRun"));
    box.setDefaultButton(replace);
    box.setEscapeButton(cancel);
    m_messages.ask(box);
    if (box.clickedButton() == replace)
        answer = ExistingOutputs::Replace;
    else if (box.clickedButton() == skip)
        answer = ExistingOutputs::Skip;
    else
        return false;
    return true;
}

void TMainForm::stopRun()
{
    if (m_running)
        m_stop.request();
}

void TMainForm::Button_allSelectClick()
{
    const int cursor = ui->FileListBox->ItemIndex();
    for (int i = 0; i < cursor; ++i)
        ui->FileListBox->setSelectedAt(i, true);
}

void TMainForm::Button_FileOpenClick()
{
    // Whatever the desktop answers, nothing is shown.
    const std::string path = ui->FileListBox->FileName();
    if (!path.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

void TMainForm::showSelectedCount(int count)
{
    // In the title rather than beside the list's label, where no control has room for it.
    const QString title = QString::fromUtf8(kApplicationTitle);
    setWindowTitle(count > 0 ? title + tr(" – %1 selected").arg(count) : title);
}

void TMainForm::setClientHeight(int height)
{
    setFixedSize(kClientWidth, height);
    // A window grown for the graph moves up where its lower part would leave the screen.
    if (isVisible() && screen() != nullptr) {
        const QPoint inside = keptInside(frameGeometry().topLeft(), screen()->availableGeometry());
        if (inside != frameGeometry().topLeft())
            moveFrameTo(inside);
    }
    // Hidden with the window's lower part, so that Tab never takes the focus there unseen.
    ui->Image_graph->setVisible(height > kShortHeight);
    ui->Label_stats->setVisible(height > kShortHeight);
}

void TMainForm::DisableOptionFields()
{
    // The fields of the settings some mode does not use.
    for (const Setting& s : settingRows()) {
        if (s.modes == kEveryMode || s.field.empty())
            continue;
        setOptionField(findChild<QWidget*>(QLatin1String(s.field)), false);
    }
    setClientHeight(kShortHeight);
}

void TMainForm::enableModeFields(RunMode mode)
{
    DisableOptionFields();
    for (const Setting& s : settingRows()) {
        if (s.modes == kEveryMode || s.field.empty() || !s.appliesTo(mode))
            continue;
        setOptionField(findChild<QWidget*>(QLatin1String(s.field)), true);
    }
}

void TMainForm::RadioButton_toGrayClick() { enableModeFields(RunMode::toGray); }

void TMainForm::RadioButton_planeminimizeClick() { enableModeFields(RunMode::planeminimize); }

void TMainForm::RadioButton_HistgramClick()
{
    enableModeFields(RunMode::Histgram);
    setClientHeight(kTallHeight);
}

void TMainForm::RadioButton_CropImgClick() { enableModeFields(RunMode::CropImg); }

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Not during a run: the selection it walks would change under it.
    if (!m_running && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (m_running || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // The kinds of picture a run reads; the run's own check tells a misnamed file.
    static const QStringList kDroppable = { QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("tif"),
                                            QStringLiteral("tiff") };
    QStringList files, folders, refused;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (!url.isLocalFile())
            refused << url.toDisplayString();
        else if (info.isDir())
            folders << info.absoluteFilePath();
        else if (info.isFile() && kDroppable.contains(info.suffix(), Qt::CaseInsensitive))
            files << info.absoluteFilePath();
        else
            refused << info.absoluteFilePath();
    }
    const auto tell = [this](const QString& text, const QStringList& names) {
        constexpr int kNamed = 5;
        QStringList shown = names.mid(0, kNamed);
        if (names.size() > kNamed)
            shown << tr("ほか %1 件").arg(names.size() - kNamed);
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(msg::text(MessageId::Confirm)), text, QMessageBox::Ok,
                        this);
        box.setInformativeText(shown.join(u'\n'));
        box.setTextFormat(Qt::PlainText);
        m_messages.ask(box);
    };
    if (!refused.isEmpty())
        return tell(tr("BMP、PNG、TIFF の画像ファイル以外はドロップできません。\n何も選択しませんでした。"), refused);
    if (!folders.isEmpty() && (folders.size() > 1 || !files.isEmpty()))
        return tell(tr("フォルダは一つだけ、ファイルと混ぜずにドロップしてください。"), folders + files);
    if (!folders.isEmpty()) {
        ui->DirectoryListBox->setDirectory(folders.first());
        return;
    }
    const QString folder = QFileInfo(files.first()).absolutePath();
    const bool oneFolder = std::all_of(files.begin(), files.end(),
                                       [&](const QString& file) { return QFileInfo(file).absolutePath() == folder; });
    if (!oneFolder) {
        ui->FileListBox->showFiles(files);
        return;
    }
    // Dropped pictures the filter would hide widen it to every kind Velmora reads.
    const QStringList masks = ui->FilterComboBox->mask().split(u';');
    if (!std::all_of(files.begin(), files.end(),
                     [&](const QString& file) { return QDir::match(masks, QFileInfo(file).fileName()); })) {
        ui->FilterComboBox->setCurrentIndex(ui->FilterComboBox->count() - 1);
        ui->FileListBox->setMask(ui->FilterComboBox->mask());
    }
    // The list shows the folder's files, as browsing to it does, the dropped ones alone selected
    // (also when it showed that folder, or dropped files, before).
    if (!ui->DirectoryListBox->setDirectory(folder) || !ui->FileListBox->setDirectory(folder))
        return tell(tr("フォルダを開けません。"), { folder });
    selectFiles(files);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed again once shown, when the frame the platform adds is known.
    if (!m_shownOnce) {
        m_shownOnce = true;
        placeOnScreen();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing during a run stops it as Stop does, after the output in hand; the window closes
    // when the run is over.
    if (m_running) {
        m_closeRequested = true;
        m_stop.request();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
