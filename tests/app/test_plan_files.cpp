// "Apri piano…" and "Salva piano…": the command line's JSON, through the window.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"
#include "plan/PlanFile.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>

using namespace pigmenta;
using namespace testsupport;

namespace {

QStringList captions(const TForm1& f) {
    QStringList l;
    for (int i = 0; i < f.list_operazioni->count(); ++i) l << f.list_operazioni->item(i)->text();
    return l;
}

// Looks up the QAction by its object name and triggers it as the menu would. If no action has that
// name, QVERIFY2 records the failure with the name as its message and returns from this helper
// only.
void trigger(TForm1& f, const char* action) {
    auto* a = f.findChild<QAction*>(QString::fromLatin1(action));
    QVERIFY2(a, action);
    a->trigger();
}

}  // namespace

// Each slot builds its own TestWindow, while the QTemporaryDir is shared by all slots, so each
// slot writes files under names of its own.
class PlanFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // The round trip covers overlapping ranges (1..5 and 3..9), a gradient on extruder index 1 and
    // two output settings. All of them must survive save, clear and open unchanged.
    void saveClearOpenGivesTheSameListAndColours() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("two.gcode"), makeGcode(10, 2, true)));
        f.state.coloreA = coloreMYC{0, 0, 100, "0"};
        setRange(f, "1", "5");
        w.click("Aggiungi");
        f.Check_gradiente->setChecked(true);
        f.Combo_estrusore->setCurrentIndex(1);
        setRange(f, "3", "9");
        w.click("Aggiungi");
        // The output settings are written straight into the window's state, so the saved JSON has
        // to take them from there.
        f.state.output.firmware = Firmware::Klipper;
        f.state.output.minSharePercent = 5;
        const QStringList shownBefore = captions(f);
        const auto coloursBefore = colours(f);
        const Lista_operazioni operationsBefore = f.currentOperations();

        // savePlanAnswer is the path the save dialog is made to return.
        w.savePlanAnswer = dir.filePath(QStringLiteral("plan.json"));
        trigger(f, "actionSavePlan");
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QVERIFY(!f.hasUnsavedChanges());
        // The same file the command line reads.
        const Plan written = readPlanFile(w.savePlanAnswer.toStdString());
        // What was written must hold both operations and a Klipper output section.
        QCOMPARE(written.operations.size(), std::size_t{2});
        QVERIFY(written.output && written.output->firmware == Firmware::Klipper);

        w.click("svuota");
        QCOMPARE(f.list_operazioni->count(), 0);
        // The output is reset by hand because svuota is only checked to empty the list. Klipper
        // and 5.0 after the open then prove those values came from the file.
        f.state.output = OutputSettings{};
        w.openPlanAnswer = w.savePlanAnswer;
        trigger(f, "actionOpenPlan");
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(captions(f), shownBefore);
        QVERIFY(colours(f) == coloursBefore);
        QVERIFY(f.currentOperations() == operationsBefore);
        QCOMPARE(f.state.output.firmware, Firmware::Klipper);
        QCOMPARE(f.state.output.minSharePercent, 5.0);
        // With two operations back in the list, saving and clearing are enabled again.
        QVERIFY(f.Salva->isEnabled());
        QVERIFY(f.svuota->isEnabled());
        QVERIFY(!f.hasUnsavedChanges());
        // Opening a plan is one step to undo.
        f.undoStack->undo();
        // A single undo after the open gives back the empty list that svuota left.
        QCOMPARE(f.list_operazioni->count(), 0);
    }

    // Opening a plan replaces the one in the window and marks it saved: over
    // unsaved edits it asks first, and undoing it brings back the list and the
    // output settings, as unsaved work.
    void openingAPlanOverUnsavedEditsAsksAndUndoes() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("ask.gcode"), makeGcode(8, 2)));
        setRange(f, "1", "3");
        w.click("Aggiungi");
        const Lista_operazioni edited = f.currentOperations();
        QVERIFY(f.hasUnsavedChanges());
        // The plan has no operations but does set Klipper, so accepting it visibly empties the
        // list and changes the firmware.
        w.openPlanAnswer = writeFile(dir, QStringLiteral("klipper.json"),
                                     R"({"operations": [], "output": {"firmware": "klipper"}})");

        // Answering "no" abandons the open: one question is counted, and the edited list, the
        // default output and the unsaved mark all stay.
        w.discardAnswer = false;
        trigger(f, "actionOpenPlan");
        QCOMPARE(w.questions.size(), 1);
        QVERIFY(f.currentOperations() == edited);
        QCOMPARE(f.state.output, OutputSettings{});
        QVERIFY(f.hasUnsavedChanges());

        w.discardAnswer = true;
        trigger(f, "actionOpenPlan");
        QCOMPARE(w.questions.size(), 2);
        QCOMPARE(f.list_operazioni->count(), 0);
        QCOMPARE(f.state.output.firmware, Firmware::Klipper);
        QVERIFY(!f.hasUnsavedChanges());

        // Undo restores the list, the output settings and the unsaved mark together, and redo puts
        // the opened plan back.
        f.undoStack->undo();
        QVERIFY(f.currentOperations() == edited);
        QCOMPARE(f.state.output, OutputSettings{});
        QVERIFY(f.hasUnsavedChanges());
        f.undoStack->redo();
        QCOMPARE(f.state.output.firmware, Firmware::Klipper);
        // Settings chosen in the output dialog since stay through undo.
        f.state.output.firmware = Firmware::RepRapFirmware;
        // This undo brings back the edited list but keeps RepRapFirmware, not the default output
        // it had before the open.
        f.undoStack->undo();
        QVERIFY(f.currentOperations() == edited);
        QCOMPARE(f.state.output.firmware, Firmware::RepRapFirmware);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
    }

    // A plan that does not fit the loaded file is refused with the command
    // line's message, and nothing changes.
    void aPlanThatDoesNotFitChangesNothing() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("one.gcode"), makeGcode(6, 2)));
        setRange(f, "1", "2");
        w.click("Aggiungi");
        const QStringList shown = captions(f);
        const auto before = colours(f);

        // Each of the three plans should make readPlanFile or checkPlanTools throw PlanError:
        // tool1 is checked against the value 1 passed below, broken ends mid-object, and badout
        // names the firmware "sprinter".
        const QString tool1 = writeFile(dir, QStringLiteral("tool1.json"),
            R"({"operations": [{"layer_inizio": 0, "Layer_fine": 3, "checkGradiente": false,
                "comboestrusore": 0, "combocolore": 1, "Colore1": {"M": 100, "Y": 0, "C": 0},
                "colore2": {"M": 0, "Y": 100, "C": 0}}]})");
        const QString broken = writeFile(dir, QStringLiteral("broken.json"), R"({"operations": [ {"layer_inizio": )");
        const QString noOutputKey =
            writeFile(dir, QStringLiteral("badout.json"), R"({"operations": [], "output": {"firmware": "sprinter"}})");
        for (const QString& plan : {tool1, broken, noOutputKey}) {
            // Clearing the errors each round makes the count of one belong to this plan alone.
            w.errors.clear();
            w.openPlanAnswer = plan;
            trigger(f, "actionOpenPlan");
            QCOMPARE(w.errors.size(), 1);
            // The message is the command line's own, naming the file.
            try {
                // Running the core's own reading and tool check on the same path produces the
                // exact message the window must have shown. If nothing throws, the test fails.
                checkPlanTools(readPlanFile(plan.toStdString()).operations, 1, plan.toStdString());
                QFAIL("the core accepted the plan");
            } catch (const PlanError& e) {
                QCOMPARE(w.errors.first(), QString::fromStdString(e.what()));
            }
            QCOMPARE(captions(f), shown);
            QVERIFY(colours(f) == before);
            // The firmware stays Marlin, as it was after the load, so no part of a refused plan is
            // applied.
            QCOMPARE(f.state.output.firmware, Firmware::Marlin);
        }
    }

    // With no G-code loaded, even a plan with no operations is refused with one error.
    void aPlanNeedsALoadedFile() {
        TestWindow w;
        w.openPlanAnswer = writeFile(dir, QStringLiteral("empty.json"), R"({"operations": []})");
        trigger(w.form, "actionOpenPlan");
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(w.form.list_operazioni->count(), 0);
    }
};

QTEST_MAIN(PlanFiles)
#include "test_plan_files.moc"
