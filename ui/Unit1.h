#pragma once

#include "engine/run_request.h"
#include "engine/working_state.h"
#include "platform/posix_files.h"
#include "ui/qt_messages.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class TMainForm;
}

// The main window. Its controls, with their names, places and defaults, come from Unit1.ui;
// this class adds the working state, the handlers and the ports the engine runs through.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The fields as the engine reads them, at the moment of the call: each setting's row names its
    // field (engine/run/settings.h); a number field's text that is no whole number counts as 1.
    velmora::RunRequest readFields() const;
    const velmora::WorkingState& workingState() const { return m_ws; }
    velmora::QtMessages& messages() { return m_messages; }
    bool running() const { return m_running; }
    // Asks the run under way to stop after the output in hand (Esc, the Stop button).
    void stopRun();

    // Selects the entries of the file list that are among `paths` (files in other folders, or
    // not listed, are passed over) and puts the cursor on the first of them.
    void selectFiles(const QStringList& paths);

    // Sets every field, the mode among them, as `settings` has them.
    void applyFields(const velmora::RunRequest& settings);
    // The fields as a preset (engine/preset.h) written to `path`; false, and a box says why, when
    // it cannot be written.
    bool savePreset(const QString& path);
    // Every field the preset at `path` holds set from it, the others left as they are. A
    // malformed preset is refused in a box naming its line and the fault, nothing changed; keys
    // this version does not know are named in a box and left out. False when nothing was taken.
    bool loadPreset(const QString& path);

    // The velmora-batch command, for a POSIX shell, that does what Execute would do now with
    // the selection: from the start folder (the template's), every path absolute.
    QString batchCommandLine() const;

    // Greys every option field and makes the window short: the state each mode starts from.
    void DisableOptionFields();

public slots:
    void Button_OKClick();
    void Button_allSelectClick();
    void RadioButton_planeminimizeClick();
    void RadioButton_HistgramClick();
    void RadioButton_toGrayClick();
    void RadioButton_CropImgClick();
    void FormDestroy();
    void Button_FileOpenClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    // BMP files dropped select them; a folder dropped is browsed to; anything else is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Before a run that would replace files: one box names how many (and the first few) and
    // asks whether to replace them all, keep them (for this run) or run nothing. False: cancel.
    bool askAboutExistingOutputs(const velmora::RunRequest& settings, std::optional<velmora::ExistingOutputs>& answer);
    // Greys every option field, then enables those of the settings `mode` uses.
    void enableModeFields(velmora::RunMode mode);
    // Opens the window at its usual place where it fits the screen under the pointer, else inside
    // that screen's available area.
    void placeOnScreen();
    // The frame's top left corner `frameAt`, moved as little as needed for the frame to lie
    // inside `area`.
    QPoint keptInside(QPoint frameAt, const QRect& area) const;
    void moveFrameTo(QPoint frameAt);
    void setClientHeight(int height);
    void showSelectedCount(int count);

    std::unique_ptr<Ui::TMainForm> ui;
    velmora::WorkingState m_ws;
    // The last settings applied (a preset, the start): what has no field of the window is kept
    // from them.
    velmora::RunRequest m_applied;
    velmora::PosixFiles m_files;
    velmora::QtMessages m_messages{ this };
    bool m_running = false;
    bool m_shownOnce = false;
    bool m_closeRequested = false;
    velmora::StopRequest m_stop;
    // Shown only while a run goes on, in the free space under the operations.
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPushButton* m_stopButton = nullptr;
};
