// Undo and redo of plan edits, and the question before unsaved plan changes are lost.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>

using namespace pigmenta;
using namespace testsupport;

namespace {

// These two colours differ from the load's initial colours, so each edit that uses them changes
// the snapshot.
const coloreMYC kBlue{0, 0, 100, "0"};
const coloreMYC kGreenish{0, 60, 40, "0"};

// What the user sees of the plan: the list's captions and every point's colour.
struct Snapshot {
    QStringList captions;
    std::vector<coloreMYC> colours;
    // Comparing the form's own operations as well catches two states whose captions and colours
    // match but whose plans differ.
    Lista_operazioni operations;

    bool operator==(const Snapshot& o) const {
        return captions == o.captions && colours == o.colours && operations == o.operations;
    }
};

// Copies every value out of the form, so a stored Snapshot does not change with later edits. Each
// point's colour comes from colori.of, given the point and its index.
Snapshot snapshot(const TForm1& f) {
    Snapshot s;
    for (int i = 0; i < f.list_operazioni->count(); ++i) s.captions << f.list_operazioni->item(i)->text();
    for (std::size_t i = 0; i < f.state.list_punti.size(); ++i)
        s.colours.push_back(f.state.colori.of(f.state.list_punti[i], i));
    s.operations = f.currentOperations();
    return s;
}

}  // namespace

class PlanHistory : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Clicks the centre of the row's rectangle inside the viewport, selecting it as a user would.
    // The row must exist.
    void select(TestWindow& w, int row) {
        QListWidget* list = w.form.list_operazioni;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    // Keys are sent to the form itself, so the window's own shortcuts are exercised, not direct
    // undoStack calls.
    static void keys(TForm1& f, QKeyCombination combination) {
        QTest::keyClick(&f, combination.key(), combination.keyboardModifiers());
    }

private slots:
    void undoAndRedoAcrossAddModifyRemoveAndClear() {
        TestWindow w;
        TForm1& f = w.form;
        // The window is made active and waited for, because the Ctrl+Z key clicks below rely on
        // it.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        w.load(writeFile(dir, QStringLiteral("two.gcode"), makeGcode(12, 3, true)));
        // steps[0] is the state right after the load. Each of the five edits appends one snapshot,
        // giving six states in all.
        std::vector<Snapshot> steps{snapshot(f)};

        f.state.coloreA = kBlue;
        setRange(f, "2", "6");
        w.click("Aggiungi");
        steps.push_back(snapshot(f));

        f.Check_gradiente->setChecked(true);
        f.Combo_estrusore->setCurrentIndex(1);
        f.state.coloreB = kGreenish;
        setRange(f, "0", "9");
        w.click("Aggiungi");
        steps.push_back(snapshot(f));

        // Row 0 is selected first so that Modifica applies to the first operation.
        select(w, 0);
        setRange(f, "4", "8");
        w.click("Modifica");
        steps.push_back(snapshot(f));

        select(w, 1);
        w.click("rimuovi");
        steps.push_back(snapshot(f));

        w.click("svuota");
        steps.push_back(snapshot(f));
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(steps.back().captions, QStringList());
        // Clearing the list brings every point back to its colour after the load.
        QVERIFY(steps.back().colours == steps.front().colours);

        // Ctrl+Z walks back through every step, Ctrl+Shift+Z forward again.
        for (std::size_t i = steps.size() - 1; i-- > 0;) {
            keys(f, Qt::CTRL | Qt::Key_Z);
            QVERIFY2(snapshot(f) == steps[i], qPrintable(QStringLiteral("undo to step %1").arg(i)));
        }
        QVERIFY(!f.undoStack->canUndo());
        QVERIFY(!f.Salva->isEnabled());
        for (std::size_t i = 1; i < steps.size(); ++i) {
            keys(f, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
            QVERIFY2(snapshot(f) == steps[i], qPrintable(QStringLiteral("redo to step %1").arg(i)));
        }
        // Halfway back, a new edit drops the steps ahead of it.
        keys(f, Qt::CTRL | Qt::Key_Z);
        keys(f, Qt::CTRL | Qt::Key_Z);
        QVERIFY(snapshot(f) == steps[3]);
        QVERIFY(f.Salva->isEnabled());
        QVERIFY(f.svuota->isEnabled());
        QVERIFY(!f.Modifica->isEnabled());
        f.Check_gradiente->setChecked(false);
        setRange(f, "10", "11");
        w.click("Aggiungi");
        // The list has three rows: the two of steps[3] and the new one.
        QCOMPARE(f.list_operazioni->count(), 3);
        QVERIFY(!f.undoStack->canRedo());
        QVERIFY(w.errors.isEmpty());
    }

    // Fifty-five additions with ranges i..i+2 (up to 54..56 in the 60-layer file) are all undone
    // back to the state after the load.
    void fiftyStepsAndMoreCanBeUndone() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("many.gcode"), makeGcode(60, 1)));
        const Snapshot start = snapshot(f);
        for (int i = 0; i < 55; ++i) {
            // The colour changes with i, so no two steps are alike.
            f.state.coloreA = coloreMYC{double(i), 0, double(100 - i), "0"};
            const QByteArray a = QByteArray::number(i), b = QByteArray::number(i + 2);
            setRange(f, a.constData(), b.constData());
            w.click("Aggiungi");
        }
        QCOMPARE(f.list_operazioni->count(), 55);
        for (int i = 0; i < 55; ++i) f.undoStack->undo();
        QVERIFY(snapshot(f) == start);
        QVERIFY(w.errors.isEmpty());
    }

    // Loading another file, Svuota and closing ask first while the plan has
    // unsaved edits; "no" leaves everything as it was.
    void unsavedChangesAreNotLostWithoutAQuestion() {
        TestWindow w;
        TForm1& f = w.form;
        const QString first = writeFile(dir, QStringLiteral("first.gcode"), makeGcode(8, 2));
        const QString second = writeFile(dir, QStringLiteral("second.gcode"), makeGcode(3, 2));
        w.load(first);
        QVERIFY(!f.hasUnsavedChanges());
        // With nothing planned, loading another file asks no question.
        w.load(second);  // nothing planned yet: no question
        QVERIFY(w.questions.isEmpty());
        w.load(first);
        setRange(f, "1", "4");
        w.click("Aggiungi");
        QVERIFY(f.hasUnsavedChanges());
        // Qt shows the [*] placeholder as the window's modified mark while isWindowModified is
        // true.
        QCOMPARE(f.windowTitle(), QStringLiteral("first.gcode (Cura)[*] – Pigmenta"));
        QVERIFY(f.isWindowModified());

        // Each "no" counts one question and changes nothing: the first file's 8 layers and its one
        // row stay.
        w.discardAnswer = false;
        w.load(second);
        QCOMPARE(w.questions.size(), 1);
        QCOMPARE(f.state.cont_layer, 8);
        QCOMPARE(f.list_operazioni->count(), 1);
        w.click("svuota");
        QCOMPARE(w.questions.size(), 2);
        QCOMPARE(f.list_operazioni->count(), 1);
        // The close event is sent straight to the form. A declined question leaves it not
        // accepted, so the window stays open.
        QCloseEvent close;
        QApplication::sendEvent(&f, &close);
        QCOMPARE(w.questions.size(), 3);
        QVERIFY(!close.isAccepted());

        // After a save of the G-code nothing is at risk.
        w.saveAnswer = dir.filePath(QStringLiteral("saved.gcode"));
        // Saving the G-code clears the unsaved mark, so the next close is accepted with no new
        // question and the count stays at 3.
        w.click("Salva");
        QVERIFY(!f.hasUnsavedChanges());
        QVERIFY(!f.isWindowModified());
        QVERIFY(f.statusBar->currentMessage().contains(QStringLiteral("saved.gcode")));
        QCloseEvent again;
        QApplication::sendEvent(&f, &again);
        QVERIFY(again.isAccepted());
        QCOMPARE(w.questions.size(), 3);

        // An edit, then "yes": the other file comes in with an empty plan.
        setRange(f, "2", "3");
        w.click("Aggiungi");
        // After a fresh edit the plan is unsaved again. Answering "yes" loads the 3-layer file
        // with an empty plan, marked saved.
        w.discardAnswer = true;
        w.load(second);
        QCOMPARE(w.questions.size(), 4);
        QCOMPARE(f.state.cont_layer, 3);
        QCOMPARE(f.list_operazioni->count(), 0);
        QVERIFY(!f.hasUnsavedChanges());
        QVERIFY(w.errors.isEmpty());
    }
};

QTEST_MAIN(PlanHistory)
#include "test_plan_history.moc"
