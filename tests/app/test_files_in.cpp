// Files into the window: dropped files, recent files, the start options, the
// shortcuts, the output settings dialog and the help.
#include "support/WindowTestSupport.h"

#include "app/AppSettings.h"
#include "app/OutputDialog.h"
#include "app/StartOptions.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoStack>
#include <QUrl>

using namespace pigmenta;
using namespace testsupport;

namespace {

// Drops `files` on the window as a file manager would; true when the window took them.
bool drop(TForm1& f, const QStringList& files) {
    // The mime data lives on the stack while both events point at it; sendEvent delivers at once,
    // so it outlives them.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPoint at = f.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    // As with a real drag, a refused enter means no drop event is ever sent.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &dropped);
    return dropped.isAccepted();
}

// Looks an action up by its object name; a missing name yields nullptr, which the shortcut test
// checks before use.
QAction* action(TForm1& f, const char* name) { return f.findChild<QAction*>(QString::fromLatin1(name)); }

}  // namespace

// Each test starts from cleared settings, so recent files and output settings stored by one test
// cannot reach the next.
class FilesIn : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init() {
        SettingsSandbox sandbox;
        appSettings()->clear();
    }

    void droppedFilesLoadOrOpenAPlan() {
        TestWindow w;
        TForm1& f = w.form;
        const QString gcode = writeFile(dir, QStringLiteral("dropped.gcode"), makeGcode(7, 2));
        const QString plan = writeFile(dir, QStringLiteral("dropped.json"),
            R"({"operations": [{"layer_inizio": 2, "Layer_fine": 4, "checkGradiente": false,
                "comboestrusore": 0, "combocolore": 0, "Colore1": {"M": 0, "Y": 0, "C": 100},
                "colore2": {"M": 0, "Y": 100, "C": 0}}]})");
        const QString text = writeFile(dir, QStringLiteral("notes.txt"), "hello\n");

        // A text file is refused, and so are two files dropped together. Neither loads anything:
        // the layer count stays 0.
        QVERIFY(!drop(f, {text}));
        QVERIFY(!drop(f, {gcode, plan}));  // one file at a time
        QCOMPARE(f.state.cont_layer, 0);
        // The G-code drop loads 7 layers. The plan drop then adds its one operation, which ends at
        // layer 4.
        QVERIFY(drop(f, {gcode}));
        QCOMPARE(f.state.cont_layer, 7);
        QVERIFY(drop(f, {plan}));
        QCOMPARE(f.list_operazioni->count(), 1);
        QCOMPARE(f.state.operazioni[0].Layer_fine, 4);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));

        // A dropped file is a load like any other: it asks before unsaved edits go.
        f.undoStack->undo();
        QVERIFY(f.hasUnsavedChanges());
        w.discardAnswer = false;
        QVERIFY(drop(f, {writeFile(dir, QStringLiteral("other.gcode"), makeGcode(3, 2))}));
        QCOMPARE(w.questions.size(), 1);
        QCOMPARE(f.state.cont_layer, 7);
    }

    // Ten files are loaded, then files[3] again. Newest comes first, so the menu reads 3, 9, 8, 7,
    // 6, 5, 4, 2: eight entries, with 0 and 1 gone.
    void recentFilesKeepTheLastEight() {
        QStringList files;
        for (int i = 0; i < 10; ++i)
            files << writeFile(dir, QStringLiteral("r%1.gcode").arg(i), makeGcode(2 + i, 1));
        {
            // This window is destroyed at the closing brace, so the second window can only know
            // the list from stored settings.
            TestWindow w;
            for (const QString& file : files) w.load(file);
            w.load(files[3]);  // again: moves to the top, not listed twice
            const QList<QAction*> items = w.form.recentMenu->actions();
            QCOMPARE(items.size(), kRecentFiles);
            QCOMPARE(items[0]->text(), QDir::toNativeSeparators(files[3]));
            QCOMPARE(items[1]->text(), QDir::toNativeSeparators(files[9]));
            QCOMPARE(items[7]->text(), QDir::toNativeSeparators(files[2]));  // 0 and 1 fell off
        }
        // Remembered for the next run; a click loads the file.
        TestWindow w;
        const QList<QAction*> items = w.form.recentMenu->actions();
        QCOMPARE(items.size(), kRecentFiles);
        // items[1] is files[9], written with makeGcode(2 + 9, 1), hence 11 layers.
        items[1]->trigger();
        QCOMPARE(w.form.state.cont_layer, 2 + 9);
        QVERIFY(w.errors.isEmpty());
    }

    void startOptions() {
        struct Case {
            QStringList args;
            QString gcode, plan, language;
            bool error;
        };
        // Each case gives the arguments after the program name and the expected gcode, plan and
        // language. On an error those fields are still compared, against empty.
        const Case cases[] = {
            {{}, {}, {}, {}, false},
            {{"a.gcode"}, "a.gcode", {}, {}, false},
            {{"a.gcode", "--plan", "p.json", "--lang", "en"}, "a.gcode", "p.json", "en", false},
            {{"--lang", "it", "a.gcode"}, "a.gcode", {}, "it", false},
            {{"--lang", "fr"}, {}, {}, {}, true},
            {{"--lang"}, {}, {}, {}, true},
            {{"--plan", "p.json"}, {}, {}, {}, true},  // a plan needs a file
            {{"a.gcode", "b.gcode"}, {}, {}, {}, true},
            {{"--frobnicate"}, {}, {}, {}, true},
            {{"-platform", "offscreen", "a.gcode", "-reverse"}, "a.gcode", {}, {}, false},  // Qt's options
        };
        for (const Case& c : cases) {
            // "pigmenta" stands in argv[0], so the parser sees the list as a real command line
            // would give it.
            const StartOptions o = parseStartOptions(QStringList{"pigmenta"} + c.args);
            const QString what = c.args.join(' ');
            // Passes only when an error message is present exactly for the cases marked as errors;
            // the joined arguments name the failing case.
            QVERIFY2(o.error.isEmpty() != c.error, qPrintable(what));
            QCOMPARE(o.gcode, c.gcode);
            QCOMPARE(o.plan, c.plan);
            QCOMPARE(o.language, c.language);
        }
    }

    // pigmenta FILE.gcode --plan PLAN.json: the file, then the plan on it.
    void openAtStartLoadsTheFileThenThePlan() {
        const QString gcode = writeFile(dir, QStringLiteral("start.gcode"), makeGcode(9, 2));
        const QString plan = writeFile(dir, QStringLiteral("start.json"),
            R"({"operations": [{"layer_inizio": 3, "Layer_fine": 5, "checkGradiente": false,
                "comboestrusore": 0, "combocolore": 0, "Colore1": {"M": 0, "Y": 0, "C": 100},
                "colore2": {"M": 0, "Y": 100, "C": 0}}]})");
        const StartOptions o = parseStartOptions({"pigmenta", gcode, "--plan", plan});
        TestWindow w;
        // The file is opened first and then the plan on it. A plan applied at start leaves no
        // unsaved changes.
        w.form.openAtStart(o.gcode, o.plan);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(w.form.state.cont_layer, 9);
        QCOMPARE(w.form.list_operazioni->count(), 1);
        QVERIFY(!w.form.hasUnsavedChanges());

        // A file that cannot be read: its error, and no plan is tried.
        TestWindow missing;
        // A file that cannot be read gives exactly one error, and the plan's operation is not
        // added.
        missing.form.openAtStart(dir.filePath(QStringLiteral("absent.gcode")), plan);
        QCOMPARE(missing.errors.size(), 1);
        QCOMPARE(missing.form.list_operazioni->count(), 0);
    }

    void shortcutsHelpAndAbout() {
        TestWindow w;
        TForm1& f = w.form;
        struct Shortcut {
            const char* action;
            QKeySequence keys;
        };
        const Shortcut shortcuts[] = {
            {"actionLoad", QKeySequence(Qt::CTRL | Qt::Key_O)},  {"actionSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"actionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},  {"actionUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {"actionRedo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, {"actionHelp", QKeySequence(Qt::Key_F1)},
        };
        for (const Shortcut& s : shortcuts) {
            QAction* a = action(f, s.action);
            QVERIFY2(a, s.action);
            QCOMPARE(a->shortcut(), s.keys);
        }
        // Key clicks reach the window's shortcuts only while it is the active window.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // F1 shows one info message. About adds a second one that must contain the build's version
        // string.
        QTest::keyClick(&f, Qt::Key_F1);
        QCOMPARE(w.infos.size(), 1);
        action(f, "actionAbout")->trigger();
        QCOMPARE(w.infos.size(), 2);
        QVERIFY(w.infos[1].contains(QStringLiteral(PIGMENTA_VERSION)));
        // Ctrl+O asks for a file; Ctrl+S does nothing while there is nothing to save.
        w.openAnswer = writeFile(dir, QStringLiteral("keys.gcode"), makeGcode(4, 1));
        QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.state.cont_layer, 4);
        w.saveAnswer = dir.filePath(QStringLiteral("never.gcode"));
        // There are no operations, so Ctrl+S writes nothing, even though a save path is ready.
        QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!QFile::exists(w.saveAnswer));
    }

    void outputSettingsAreRememberedAndKeptInBounds() {
        OutputSettings chosen;
        chosen.firmware = Firmware::RepRapFirmware;
        chosen.tool = 2;
        chosen.minSharePercent = 4.5;
        chosen.leadMm3 = 12;
        chosen.filamentDiameter = 2.85;
        {
            TestWindow w;
            // A cleared settings store yields the default output settings.
            QCOMPARE(w.form.state.output, OutputSettings{});
            // Replaces the dialog with a function that writes the chosen values and reports
            // acceptance, so the action stores them without any user input.
            w.form.dialogs.editOutput = [&](QWidget*, OutputSettings& s) {
                s = chosen;
                return true;
            };
            action(w.form, "actionOutput")->trigger();
            QCOMPARE(w.form.state.output, chosen);
        }
        // A new window reads the stored values back, which shows they are remembered across runs.
        TestWindow w;
        QCOMPARE(w.form.state.output, chosen);

        // The dialog itself: values in and out, and its bounds.
        OutputDialog dialog;
        dialog.setSettings(chosen);
        QCOMPARE(dialog.settings(), chosen);
        // Values outside the boxes' ranges are clamped: a share of 35 comes back as 20, and a
        // diameter of 0 comes back positive.
        dialog.minShare->setValue(35);
        QCOMPARE(dialog.settings().minSharePercent, 20.0);
        dialog.diameter->setValue(0);
        QVERIFY(dialog.settings().filamentDiameter > 0);
        // Values a plan file may hold, with more decimals than the boxes show,
        // come back as they were unless changed.
        const OutputSettings fromPlan{Firmware::RepRapFirmware, 150, 1.25, 20000, 2.855};
        dialog.setSettings(fromPlan);
        QCOMPARE(dialog.settings(), fromPlan);
        // Only the fields that were edited change; the others keep their exact values from the
        // plan.
        dialog.tool->setValue(3);
        dialog.minShare->setValue(7);
        OutputSettings changed = fromPlan;
        changed.tool = 3;
        changed.minSharePercent = 7;
        QCOMPARE(dialog.settings(), changed);
        // Bad stored values read as the defaults: out of a plan's bounds, or no number.
        const std::pair<const char*, QVariant> bad[] = {
            {"output/min_share", 80}, {"output/tool", 300}, {"output/lead_mm3", QStringLiteral("inf")},
            {"output/lead_mm3", 2e6}, {"output/filament_diameter", 101}, {"output/firmware", QStringLiteral("sprinter")}};
        // The whole output group goes first, so each bad key is tested alone against otherwise
        // absent settings.
        appSettings()->remove(QStringLiteral("output"));
        // Each bad value is stored, read and removed again, so one bad key at a time must on its
        // own give the defaults.
        for (const auto& [key, value] : bad) {
            appSettings()->setValue(QString::fromLatin1(key), value);
            QCOMPARE(loadOutputSettings(), OutputSettings{});
            appSettings()->remove(QString::fromLatin1(key));
        }
    }
};

QTEST_MAIN(FilesIn)
#include "test_files_in.moc"
