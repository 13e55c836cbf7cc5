// The window and velmora-batch keep one rule set: each setting checked where its mode uses it and
// ignored elsewhere. Every case runs through both, the window by Execute and velmora-batch by
// --plan, and both must refuse it by the same setting, or neither.

#include "engine/run/settings.h"
#include "platform/messages.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <set>

using namespace velmora;
using namespace velmora::uitest;

namespace {

// One row of the shared rule table, run through both programs. A row changes a single setting in a
// single mode and leaves the others as they start, so a refusal can be traced to it.
// ZoomMinPastZoomMax, for example, gives only --zoom-min 4, and ZoomMinAtZoomMax expects 3 to pass
// with the upper zoom untouched.
struct RuleCase
{
    // Also the data row's name, so a failing case is reported under it.
    const char* name;
    const char* mode;   // a choice of the mode's row
    const char* option; // the setting given, by its velmora-batch option
    const char* value;  // as a preset writes it: a flag true or false
    // When true, both programs must name `option` itself; a refusal by another setting fails the
    // case.
    bool refused;       // by that setting
};

// clang-format off
const RuleCase kCases[] = {
    { "ModeGray",                "gray",      "--mode",       "gray",     false },
    { "ModeHistogram",           "histogram", "--mode",       "histogram", false },
    { "FolderWithATab",          "reduce",    "--output-dir", "out\tx",   true },
    { "FolderWithATabHistogram", "histogram", "--output-dir", "out\tx",   true },
    { "BasenameWithAFolder",     "gray",      "--basename",   "../x_",    true },
    { "BasenameWithALineFeed",   "tiles",     "--basename",   "a\nb",     true },
    { "BasenameUnusedByHistogram", "histogram", "--basename", "../x_",    false },
    { "FactorZero",              "reduce",    "--factor",     "0",        true },
    { "FactorOne",               "reduce",    "--factor",     "1",        false },
    { "FactorUnusedByTiles",     "tiles",     "--factor",     "-3",       false },
    { "ScalingZero",             "histogram", "--scaling",    "0",        false },
    { "ScalingNegative",         "histogram", "--scaling",    "-7",       false },
    { "CropXZero",               "tiles",     "--crop-x",     "0",        true },
    { "CropXHuge",               "tiles",     "--crop-x",     "70000",    true },
    { "CropXLargest",            "tiles",     "--crop-x",     "65535",    false },
    { "CropXUnusedByGray",       "gray",      "--crop-x",     "0",        false },
    { "CropYNegative",           "tiles",     "--crop-y",     "-5",       true },
    { "CropYUnusedByReduce",     "reduce",    "--crop-y",     "70000",    false },
    { "ZoomMaxZero",             "tiles",     "--zoom-max",   "0",        false },
    { "ZoomMinPastZoomMax",      "tiles",     "--zoom-min",   "4",        true },
    { "ZoomMinZero",             "tiles",     "--zoom-min",   "0",        true },
    { "ZoomMinAtZoomMax",        "tiles",     "--zoom-min",   "3",        false },
    { "ZoomMinUnusedByGray",     "gray",      "--zoom-min",   "9",        false },
    { "IndexWithTiles",          "tiles",     "--index",      "true",     false },
    { "IndexUnusedByReduce",     "reduce",    "--index",      "true",     false },
    { "ViewerUnusedByGray",      "gray",      "--viewer",     "true",     false },
    { "ExistingFail",            "gray",      "--existing",   "fail",     false },
    { "NoLog",                   "histogram", "--no-log",     "false",    false },
    { "Quiet",                   "reduce",    "--quiet",      "false",    false },
    { "KeepGoing",               "tiles",     "--keep-going", "true",     false },
    { "ThreadsOne",              "tiles",     "--threads",    "1",        false },
    { "ThreadsEveryProcessor",   "histogram", "--threads",    "0",        false },
};
// clang-format on

} // namespace

// Sets the same case up in a real window and on a real velmora-batch command line, reduces each
// outcome to an option name or an empty string, and compares both with the table.
class SettingRulesTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    // The setting whose refusal the window showed at Execute, or none.
    QString windowRefusal(const RuleCase& c)
    {
        // Both lookups are dereferenced unchecked, so the "mode" key and the case's option must
        // exist in the schema.
        const Setting& mode = *settingByKey("mode");
        const Setting& row = *settingByOption(c.option);
        // The mode is chosen first, by a click as a user would. `choices` and `buttons` run in
        // parallel: the button at index i selects the choice at index i.
        for (std::size_t i = 0; i < mode.choices.size(); ++i)
            if (std::string_view(mode.choices[i]) == c.mode)
                QTest::mouseClick(get(mode.buttons[i]), Qt::LeftButton);
        // An empty field name means no single control to fill in, so only the mode click above
        // applies.
        const std::string field(row.field);
        if (!field.empty()) {
            QWidget* w = get(field.c_str());
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->setText(QString::fromUtf8(c.value));
            else if (auto* box = qobject_cast<QCheckBox*>(w))
                box->setChecked(std::string_view(c.value) == "true");
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                for (std::size_t i = 0; i < row.choices.size(); ++i)
                    if (std::string_view(row.choices[i]) == c.value)
                        combo->setCurrentIndex(static_cast<int>(i));
        }
        // Must exist before the click: it answers each box the window opens and keeps its text for
        // the lookup below.
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        // No box at all counts as no refusal.
        if (boxes.boxes.empty())
            return {};
        // Turns the first box back into a setting by comparing its text with each row's refusal
        // message; the first match wins. The detail line is checked only when the refusing setting
        // is the one the case typed in. QCOMPARE expands to a bare `return;`, which a function
        // returning QString can't hold, hence the lambda; a mismatch there still fails the test,
        // though this function runs on.
        for (const Setting& s : settingRows())
            if (s.refusal && boxes.boxes.at(0).text == QString::fromUtf8(msg::text(*s.refusal))) {
                // Named by the field's text, as typed.
                if (&s == &row && !field.empty())
                    [&] { QCOMPARE(boxes.boxes.at(0).detail, "「" + QString::fromUtf8(c.value) + "」"); }();
                return QString::fromStdString(s.optionName());
            }
        // A box that matches no setting's refusal is not counted as one.
        return {};
    }

    // The setting velmora-batch named refusing the same settings as a usage error, or none.
    QString batchRefusal(const RuleCase& c)
    {
        const Setting& row = *settingByOption(c.option);
        QStringList args{ "--plan", "--mode", c.mode };
        // A flag's option takes no value, so it is passed only when the wanted value is the one
        // the option sets. With optionSets false, "false" adds the option and "true" leaves it
        // out.
        if (row.type == SettingType::Flag) {
            if ((std::string_view(c.value) == "true") == row.optionSets)
                args << c.option;
        } else if (std::string_view(c.option) != "--mode") {
            // --mode is already in the list above, so a case about it adds nothing here.
            args << c.option << QString::fromUtf8(c.value);
        }
        // The "--" ends the options, so a.bmp is read as an input name.
        args << "--"
             << "a.bmp";
        QProcess batch;
        batch.start(VELMORA_BATCH, args);
        // Also false when the program can't be started. The text equals no expected value, so the
        // case fails instead of passing as "none".
        if (!batch.waitForFinished(60000))
            return "(no end)";
        const QString err = QString::fromUtf8(batch.readAllStandardError());
        // 64 is the exit code taken as a usage error; any other code is read as no refusal.
        if (batch.exitCode() != 64)
            return {};
        // The quotes are part of the search, so an option whose name begins another's can't match
        // by mistake.
        for (const Setting& s : settingRows())
            if (err.contains(QString::fromStdString("option '" + s.optionName() + "'")))
                return QString::fromStdString(s.optionName());
        // A usage error naming no known setting fails the comparison and shows the program's own
        // message.
        return "(other) " + err;
    }

private slots:
    // Qt Test runs this before each data row, so every case starts in a new, empty folder.
    void init() { m_folder = std::make_unique<StartFolder>(); }
    void cleanup() { closeAll(); }

    // Every setting of the schema has a case of its own.
    void everySettingHasACase()
    {
        // The views point into the table's string literals, which outlive the set.
        std::set<std::string_view> covered;
        for (const RuleCase& c : kCases)
            covered.insert(c.option);
        // Several cases for one option still count as 1, so a failure means a schema row has no
        // case.
        for (const Setting& s : settingRows())
            QVERIFY2(covered.count(s.optionName()) == 1, qPrintable(QString::fromStdString(s.optionName())));
    }

    void bothProgramsRefuseAlike_data()
    {
        // The row carries only its index in kCases, which spares registering RuleCase as a meta
        // type.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            QTest::newRow(kCases[i].name) << static_cast<int>(i);
    }
    void bothProgramsRefuseAlike()
    {
        QFETCH(int, index);
        const RuleCase& c = kCases[index];
        // FactorZero expects "--factor" and FactorOne an empty string.
        const QString expected = c.refused ? QString::fromUtf8(c.option) : QString();
        // Opened after init() has made the start folder current, since the window opens on the
        // current folder.
        m_form = openWindow();
        // A mismatch here ends the case before velmora-batch is started.
        QCOMPARE(windowRefusal(c), expected);
        QCOMPARE(batchRefusal(c), expected);
    }
};

QTEST_MAIN(SettingRulesTest)
#include "setting_rules_test.moc"
