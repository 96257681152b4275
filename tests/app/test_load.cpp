// "Load Gcode" end to end through the real window.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

using namespace pigmenta;
using namespace testsupport;

namespace {
// Collects a combo's item texts in order, for whole-list comparisons.
QStringList items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// Thirteen lines over two layers, with a T1 in layer 1, so the load finds two extruders.
const char* kWorkedExample =
    "G28 X0 Y0\nG0 X100.0 Y50.0 Z0.3\n;LAYER:0\nG0 X110.0 Y50.0\n;TYPE:WALL-OUTER\nG1 X110.0 Y60.0 E1.2\n"
    ";TYPE:FILL\nG1 X120.0 Y60.0 E2.0\n;LAYER:1\nT1\n;TYPE:SKIN\nG0 X120.0 Y70.0 Z0.5\nG1 X125.0 Y70.0 E3.0\n";
}  // namespace

class Load : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // The rig is given a non-default turn and pan first, so the later checks show that the load
    // refits the camera.
    void theWorkedExampleFillsStateAndControls() {
        TestWindow w;
        TForm1& f = w.form;
        f.state.rig.outerRotationY = 10;
        f.state.rig.cameraX = 3;
        w.load(writeFile(dir, QStringLiteral("example.gcode"), kWorkedExample));
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(f.state.codice.size(), std::size_t{13});
        QCOMPARE(f.state.list_punti.size(), std::size_t{5});
        QCOMPARE(f.state.posizione_layer, (std::vector<std::int32_t>{0, 2, 5}));
        QCOMPARE(f.state.N_estrusori, 2);
        // Two layers: the start bar stops at 0 and the end bar at the last layer index, 1, and
        // starts there at 0.
        QCOMPARE(f.bar_da->maximum(), 0);
        QCOMPARE(f.bar_A->maximum(), 1);
        QCOMPARE(f.bar_A->value(), 0);
        QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
        QCOMPARE(f.Edit3->text(), QStringLiteral("1"));
        QCOMPARE(items(f.ComboColore), (QStringList{"Estrusore 1", "Estrusore 2"}));
        QCOMPARE(items(f.Combo_estrusore), (QStringList{"E0", "E1"}));
        QCOMPARE(f.ComboColore->currentIndex(), 0);
        QCOMPARE(f.Combo_estrusore->currentIndex(), 0);
        QCOMPARE(f.state.rig.outerRotationY, 270.0f);
        QCOMPARE(f.state.rig.cameraX, 0.0f);  // fitted to the model, centred: the pan goes
        QVERIFY(f.Label16->isHidden());
        // After a load, only the controls for building an operation are enabled. Saving, clearing,
        // removing, editing and choosing the extruder stay off.
        for (const char* on : {"Aggiungi", "ComboColore", "Check_gradiente", "bar_da", "bar_A", "Edit2", "Edit3", "load"})
            QVERIFY2(w.findButton(on)->isEnabled(), on);
        for (const char* off : {"Salva", "svuota", "rimuovi", "Modifica", "Combo_estrusore"})
            QVERIFY2(!w.findButton(off)->isEnabled(), off);
    }

    void cancellingChangesNothing() {
        TestWindow w;
        // An empty path stands for a cancelled file dialog: nothing loads, and no error is shown.
        w.load(QString());
        QVERIFY(w.form.state.codice.empty());
        QVERIFY(!w.form.Aggiungi->isEnabled());
        QVERIFY(w.errors.isEmpty());
    }

    void aCuraFixtureLoads() {
        const QString cube = fixture("cura_4.13.1_CE3_30mm_cube.gcode");
        if (cube.isEmpty()) QSKIP("fixtures absent");
        TestWindow w;
        w.load(cube);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // 150 layers give the end bar a maximum of 149.
        QCOMPARE(w.form.state.cont_layer, 150);
        QCOMPARE(w.form.bar_A->maximum(), 149);
        QCOMPARE(w.form.Edit3->text(), QStringLiteral("149"));
        QCOMPARE(items(w.form.ComboColore), (QStringList{"Estrusore 1"}));
        QCOMPARE(items(w.form.Combo_estrusore), (QStringList{"E0"}));
    }

    // A file of another dialect fails naming its line, and the earlier file,
    // the list and the buttons stay as they were.
    void aFailedLoadChangesNothing() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("good.gcode"), makeGcode(6, 3)));
        QVERIFY(w.errors.isEmpty());
        f.Edit2->setText(QStringLiteral("1"));
        w.click("Aggiungi");
        QCOMPARE(f.list_operazioni->count(), 1);
        const auto points = f.state.list_punti.size();
        const auto lines = f.state.codice.size();

        std::string other = makeGcode(2, 2);
        other.insert(other.find(";LAYER:1"), ";LAYER_CHANGE\n");
        // Counts the newlines before the inserted marker and adds one, giving the 1-based line
        // number that the error must name.
        const int failingLine = static_cast<int>(std::count(other.begin(), other.begin() + other.find(";LAYER_CHANGE"), '\n')) + 1;
        w.load(writeFile(dir, QStringLiteral("prusa.gcode"), other));
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors[0].contains(QStringLiteral("'' is not a valid integer value")), qPrintable(w.errors[0]));
        QVERIFY2(w.errors[0].contains(QString::number(failingLine)), qPrintable(w.errors[0]));
        QVERIFY2(w.errors[0].contains(QStringLiteral(";LAYER_CHANGE")), qPrintable(w.errors[0]));
        // Everything from the good file is still there: points, lines, layer count, the operation,
        // Salva and the typed start.
        QVERIFY(f.Label16->isHidden());
        QCOMPARE(f.state.list_punti.size(), points);
        QCOMPARE(f.state.codice.size(), lines);
        QCOMPARE(f.state.cont_layer, 6);
        QCOMPARE(f.list_operazioni->count(), 1);
        QVERIFY(f.Salva->isEnabled());
        QCOMPARE(f.Edit2->text(), QStringLiteral("1"));

        // A missing file gives a second error that names the file, and the loaded points stay
        // unchanged.
        w.load(dir.filePath(QStringLiteral("missing.gcode")));
        QCOMPARE(w.errors.size(), 2);
        QVERIFY2(w.errors[1].contains(QStringLiteral("missing.gcode")), qPrintable(w.errors[1]));
        QCOMPARE(f.state.list_punti.size(), points);
    }

    // After a second load, the operations list is empty, the gradient is off and the file's own
    // extruder count is used. The colour slots keep what was set.
    void aSecondLoadEmptiesThePlanAndKeepsTheSlots() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("a.gcode"), makeGcode(4, 2, true)));
        f.Check_gradiente->setChecked(true);
        // The slot is set directly to show that a new load keeps it.
        f.state.coloreA = coloreMYC{10, 20, 70, "0"};
        w.click("Aggiungi");
        w.load(writeFile(dir, QStringLiteral("b.gcode"), makeGcode(3, 2)));
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(f.list_operazioni->count(), 0);
        QVERIFY(!f.Check_gradiente->isChecked());
        QVERIFY(!f.Salva->isEnabled());
        QVERIFY(!f.svuota->isEnabled());
        // b.gcode has a single extruder, so the colour combo shrinks to one item.
        QCOMPARE(items(f.ComboColore), (QStringList{"Estrusore 1"}));
        QCOMPARE(f.state.coloreA, (coloreMYC{10, 20, 70, "0"}));
        QCOMPARE(f.state.N_estrusori, 1);
    }
};

QTEST_MAIN(Load)
#include "test_load.moc"
