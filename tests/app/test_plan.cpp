// The colour plan through the real widgets: range editor, gradient switch and
// the operation list.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QUndoStack>

using namespace pigmenta;
using namespace testsupport;

namespace {
const coloreMYC kRed{100, 0, 0, "0"};
const coloreMYC kYellow{0, 100, 0, "0"};
const coloreMYC kBlue{0, 0, 100, "0"};

QStringList captions(const QListWidget* list) {
    QStringList l;
    for (int i = 0; i < list->count(); ++i) l << list->item(i)->text();
    return l;
}
}  // namespace

class Plan : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    int shown(const QScrollBar* bar) { return bar->maximum() - bar->value(); }

    // The colour of every point of layer `layer` and tool `tool`, checked against `c`.
    static bool layerIs(const TForm1& f, int layer, int tool, const coloreMYC& c, bool firstOnly = false) {
        const auto& points = f.state.list_punti;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Punto& p = points[i];
            if (p.Layer != layer || p.estrusore != tool) continue;
            const coloreMYC& colour = f.state.colori.of(p, i);
            if (colour.M != c.M || colour.Y != c.Y || colour.C != c.C) return false;
            if (firstOnly) return true;
        }
        return true;
    }

    void select(TestWindow& w, int row) {
        QListWidget* list = w.form.list_operazioni;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

private slots:
    void barsAndEditsKeepInStep() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("forty.gcode"), makeGcode(41, 2)));
        QCOMPARE(f.bar_A->maximum(), 40);
        QCOMPARE(f.bar_da->maximum(), 39);

        // The end bar dragged to its bottom shows layer 1, not 0.
        f.bar_A->setValue(f.bar_A->maximum());
        QCOMPARE(shown(f.bar_A), 1);
        QCOMPARE(f.Edit3->text(), QStringLiteral("1"));
        QCOMPARE(f.Edit2->text(), QStringLiteral("0"));

        struct Step {
            const char* control;  // "Edit2", "Edit3", "bar_da" (layer), "bar_A" (layer)
            QString value;
            QString edit2, edit3;
            int start, end;
        };
        const Step steps[] = {
            {"Edit3", "20", "0", "20", 0, 20},
            {"Edit2", "10", "10", "20", 10, 20},
            {"bar_A", "7", "6", "7", 6, 7},        // the start follows down to end - 1
            {"bar_da", "25", "25", "26", 25, 26},  // the end follows up to start + 1
            {"Edit3", "30", "25", "30", 25, 30},
            {"Edit2", "35", "35", "30", 25, 30},   // out of order: text stays, bars keep
            {"Edit2", "5", "5", "30", 5, 30},
            {"Edit3", "999", "5", "40", 5, 40},    // clipped to the last layer
            {"Edit2", "-4", "0", "40", 0, 40},     // clipped to 0
            {"Edit3", "0", "0", "0", 0, 40},       // not above the start: nothing moves
        };
        for (const Step& s : steps) {
            const QString name = QString::fromLatin1(s.control);
            if (name == "Edit2") f.Edit2->setText(s.value);
            else if (name == "Edit3") f.Edit3->setText(s.value);
            else if (name == "bar_da") f.bar_da->setValue(f.bar_da->maximum() - s.value.toInt());
            else f.bar_A->setValue(f.bar_A->maximum() - s.value.toInt());
            QCOMPARE(f.Edit2->text(), s.edit2);
            QCOMPARE(f.Edit3->text(), s.edit3);
            QCOMPARE(shown(f.bar_da), s.start);
            QCOMPARE(shown(f.bar_A), s.end);
        }
        QVERIFY(w.errors.isEmpty());

        // Only digits can be typed: a minus sign or a letter never reaches the
        // edit, and no error dialog interrupts the typing.
        f.Edit3->setText(QStringLiteral("12"));
        QTest::keyClick(f.Edit2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.Edit2, QStringLiteral("-x"));
        QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
        QTest::keyClick(f.Edit2, Qt::Key_Delete);
        QCOMPARE(f.Edit2->text(), QString());
        QCOMPARE(shown(f.bar_da), 0);
        QCOMPARE(shown(f.bar_A), 12);
        QVERIFY(!f.Aggiungi->isEnabled());  // an empty start is no range
        QTest::keyClicks(f.Edit2, QStringLiteral("3"));
        QCOMPARE(f.Edit2->text(), QStringLiteral("3"));
        QCOMPARE(shown(f.bar_da), 3);
        QVERIFY(f.Aggiungi->isEnabled());
        // Emptying the end while the start is set: still no dialog.
        QTest::keyClick(f.Edit3, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.Edit3, Qt::Key_Delete);
        QCOMPARE(f.Edit3->text(), QString());
        QTest::keyClicks(f.Edit2, QStringLiteral("1"));
        QCOMPARE(f.Edit2->text(), QStringLiteral("31"));
        QTest::keyClicks(f.Edit3, QStringLiteral("35"));
        QCOMPARE(shown(f.bar_da), 31);
        QCOMPARE(shown(f.bar_A), 35);
        QVERIFY(w.errors.isEmpty());
    }

    // A range that cannot be used is shown at its edit (red, with a tooltip) and
    // holds Aggiungi and Modifica off until it is mended.
    void aBadRangeIsMarkedAtItsEdits() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("marks.gcode"), makeGcode(21, 2)));
        f.Edit3->setText(QStringLiteral("4"));
        f.Edit2->setText(QStringLiteral("2"));
        w.click("Aggiungi");
        QListWidget* list = f.list_operazioni;
        select(w, 0);
        QVERIFY(f.Modifica->isEnabled());

        auto marked = [](const QLineEdit* e) { return !e->toolTip().isEmpty() && e->styleSheet().contains("red"); };
        struct Case {
            const char* start;
            const char* end;
            bool startMarked, endMarked;
        };
        // Texts set under the mute flag, as the range rules leave them when they
        // refuse a change; the check does not depend on the rules.
        const Case cases[] = {
            {"2", "4", false, false},
            {"25", "4", true, false},   // past the last layer, 20
            {"2", "30", false, true},
            {"9", "4", true, true},     // start after end: both
            {"", "4", true, false},
            {"4", "4", false, false},   // a single layer is a range
        };
        for (const Case& c : cases) {
            {
                MuteGuard mute(f.state.barra);
                f.Edit2->setText(QString::fromLatin1(c.start));
                f.Edit3->setText(QString::fromLatin1(c.end));
            }
            const bool ok = !c.startMarked && !c.endMarked;
            QVERIFY2(marked(f.Edit2) == c.startMarked, c.start);
            QVERIFY2(marked(f.Edit3) == c.endMarked, c.end);
            QVERIFY2(f.Aggiungi->isEnabled() == ok, c.start);
            QVERIFY2(f.Modifica->isEnabled() == ok, c.start);
        }
        // Typing past the end is refused the same way; a click then does nothing.
        QTest::keyClick(f.Edit2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.Edit2, QStringLiteral("9"));
        QCOMPARE(f.Edit2->text(), QStringLiteral("9"));
        QVERIFY(marked(f.Edit2) && marked(f.Edit3));
        w.click("Aggiungi");
        QCOMPARE(list->count(), 1);
        QVERIFY(f.Edit2->toolTip().contains(QStringLiteral("A:")));
        QTest::keyClick(f.Edit2, Qt::Key_Backspace);
        QTest::keyClicks(f.Edit2, QStringLiteral("3"));
        QVERIFY(!marked(f.Edit2) && !marked(f.Edit3));
        QVERIFY(f.Aggiungi->isEnabled());
        QVERIFY(f.Modifica->isEnabled());  // still the clicked item
        QVERIFY(w.errors.isEmpty());
    }

    void theGradientSwitchRebuildsTheItems() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("two.gcode"), makeGcode(5, 2, true)));
        f.Check_gradiente->setChecked(true);
        QCOMPARE(f.ComboColore->itemText(0), QStringLiteral("Colore 1"));
        QCOMPARE(f.ComboColore->itemText(1), QStringLiteral("Colore 2"));
        QVERIFY(f.Combo_estrusore->isEnabled());
        QCOMPARE(f.Combo_estrusore->currentText(), QStringLiteral("E0"));
        f.Check_gradiente->setChecked(false);
        QCOMPARE(f.ComboColore->count(), 2);
        QCOMPARE(f.ComboColore->itemText(1), QStringLiteral("Estrusore 2"));
        QVERIFY(!f.Combo_estrusore->isEnabled());
    }

    void addSelectModifyRemoveClear() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("ten.gcode"), makeGcode(10, 3, true)));

        // Plain "Estrusore 1" over layers 2..5: tool 0 there and the first tool-0 point of layer 6.
        f.state.coloreA = kBlue;
        f.Edit3->setText(QStringLiteral("5"));
        f.Edit2->setText(QStringLiteral("2"));
        w.click("Aggiungi");
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(captions(f.list_operazioni), QStringList{"1 · layer 2–5 · E0 · tinta unita"});
        QCOMPARE(f.list_operazioni->item(0)->icon().pixmap(16, 12).toImage().pixelColor(8, 6),
                 QColor(42, 95, 153));  // blue as the RYB palette shows it
        for (int layer = 2; layer <= 5; ++layer) QVERIFY(layerIs(f, layer, 0, kBlue));
        QVERIFY(layerIs(f, 6, 0, kBlue, true));
        QVERIFY(!layerIs(f, 6, 0, kBlue));
        QVERIFY(layerIs(f, 1, 0, kRed));
        QVERIFY(layerIs(f, 3, 1, kYellow));
        QVERIFY(f.Salva->isEnabled());
        QVERIFY(f.svuota->isEnabled());
        QVERIFY(!f.rimuovi->isEnabled());
        QVERIFY(f.Label16->isHidden());

        // A gradient for tool 1 over layers 0..8, second in the list.
        f.Check_gradiente->setChecked(true);
        f.Combo_estrusore->setCurrentIndex(1);
        f.state.coloreA = kRed;
        f.state.coloreB = kYellow;
        f.Edit3->setText(QStringLiteral("8"));
        f.Edit2->setText(QStringLiteral("0"));
        w.click("Aggiungi");
        QCOMPARE(captions(f.list_operazioni),
                 (QStringList{"1 · layer 2–5 · E0 · tinta unita", "2 · layer 0–8 · E1 · gradiente"}));
        {
            const QImage icon = f.list_operazioni->item(1)->icon().pixmap(16, 12).toImage();
            QCOMPARE(icon.pixelColor(1, 6).red(), 255);               // red at the start...
            QVERIFY(icon.pixelColor(1, 6).green() < 40);
            QCOMPARE(icon.pixelColor(14, 6).red(), 255);              // ...towards yellow at the end
            QVERIFY(icon.pixelColor(14, 6).green() > 200);
        }
        QVERIFY(layerIs(f, 0, 1, kRed));
        QVERIFY(layerIs(f, 3, 1, coloreMYC{67, 33, 0, ""}));

        // Selecting the first puts its settings back into the editor.
        select(w, 0);
        QVERIFY(f.rimuovi->isEnabled());
        QVERIFY(f.Modifica->isEnabled());
        QVERIFY(!f.Check_gradiente->isChecked());
        QCOMPARE(f.Edit2->text(), QStringLiteral("2"));
        QCOMPARE(f.Edit3->text(), QStringLiteral("5"));
        QCOMPARE(shown(f.bar_da), 2);
        QCOMPARE(shown(f.bar_A), 5);
        QCOMPARE(f.state.coloreA, kBlue);
        QCOMPARE(f.ComboColore->currentIndex(), 0);

        // Modify to layers 3..4: the list is the plan, so layer 2 goes back to the
        // initial colour and tool 1 keeps the gradient of the second operation.
        {
            MuteGuard mute(f.state.barra);
            f.Edit2->setText(QStringLiteral("3"));
            f.Edit3->setText(QStringLiteral("4"));
        }
        w.click("Modifica");
        QVERIFY(!f.Modifica->isEnabled());
        QVERIFY(f.list_operazioni->selectedItems().isEmpty());
        QVERIFY(layerIs(f, 2, 0, kRed));
        QVERIFY(layerIs(f, 3, 0, kBlue));
        QVERIFY(layerIs(f, 6, 0, kRed));
        QVERIFY(layerIs(f, 3, 1, coloreMYC{67, 33, 0, ""}));
        QCOMPARE(captions(f.list_operazioni),
                 (QStringList{"1 · layer 3–4 · E0 · tinta unita", "2 · layer 0–8 · E1 · gradiente"}));

        // Remove the first: its range goes back to the initial colours, the other
        // operation's colours stay; numbering closes up.
        select(w, 0);
        w.click("rimuovi");
        QCOMPARE(captions(f.list_operazioni), QStringList{"1 · layer 0–8 · E1 · gradiente"});
        QVERIFY(layerIs(f, 3, 0, kRed));
        QVERIFY(layerIs(f, 3, 1, coloreMYC{67, 33, 0, ""}));
        QVERIFY(f.Salva->isEnabled());
        QCOMPARE(f.state.operazioni.size(), std::size_t{1});
        QVERIFY(f.state.operazioni[0].checkGradiente);

        w.click("svuota");
        QCOMPARE(f.list_operazioni->count(), 0);
        QVERIFY(!f.Salva->isEnabled());
        QVERIFY(!f.svuota->isEnabled());
        QVERIFY(layerIs(f, 0, 1, kYellow));
        f.Check_gradiente->setChecked(false);
        w.click("Aggiungi");
        QCOMPARE(captions(f.list_operazioni).size(), 1);
        QVERIFY(captions(f.list_operazioni)[0].startsWith("1 · layer "));
        QVERIFY(w.errors.isEmpty());
    }

    // Only a click on an item puts its settings into the editor; any other change
    // of the selection leaves Modify and Remove disabled.
    void theSelectionMustComeFromAClick() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("sel.gcode"), makeGcode(10, 2)));
        f.Edit3->setText(QStringLiteral("2"));
        f.Edit2->setText(QStringLiteral("1"));
        w.click("Aggiungi");
        f.Edit3->setText(QStringLiteral("8"));
        f.Edit2->setText(QStringLiteral("6"));
        w.click("Aggiungi");
        select(w, 0);
        QVERIFY(f.Modifica->isEnabled());
        QTest::keyClick(f.list_operazioni, Qt::Key_Down);
        QCOMPARE(f.list_operazioni->currentRow(), 1);
        QVERIFY(!f.Modifica->isEnabled());
        QVERIFY(!f.rimuovi->isEnabled());
        select(w, 1);
        QVERIFY(f.rimuovi->isEnabled());
        QCOMPARE(f.Edit2->text(), QStringLiteral("6"));
    }

    // A file with a single layer must not leave the bars able to pass their ends.
    void barsKeepTheirRangeAcrossLoads() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("one.gcode"), makeGcode(1, 2)));
        w.load(writeFile(dir, QStringLiteral("eleven.gcode"), makeGcode(11, 2)));
        QCOMPARE(f.bar_da->minimum(), 0);
        QCOMPARE(f.bar_A->minimum(), 0);
        f.bar_da->setValue(f.bar_da->minimum());  // the top: the highest start layer
        QCOMPARE(f.Edit2->text(), QStringLiteral("9"));
        QCOMPARE(f.Edit3->text(), QStringLiteral("10"));
    }

    void aBadRangeChangesNothing() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("six.gcode"), makeGcode(6, 2)));
        f.state.coloreA = kBlue;
        {
            MuteGuard mute(f.state.barra);  // leave the texts as typed
            f.Edit2->setText(QStringLiteral("2x"));
        }
        // Refused at the edit: Aggiungi cannot be clicked, no dialog opens.
        QVERIFY(!f.Aggiungi->isEnabled());
        w.click("Aggiungi");
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(f.list_operazioni->count(), 0);
        QVERIFY(f.state.operazioni.empty());
        QVERIFY(layerIs(f, 3, 0, kRed));
        QVERIFY(f.Label16->isHidden());
        QVERIFY(!f.Salva->isEnabled());

        // A colour with no filament in it is refused by the core with a message;
        // the list and the path stay as they were.
        {
            MuteGuard mute(f.state.barra);
            f.Edit2->setText(QStringLiteral("1"));
            f.Edit3->setText(QStringLiteral("3"));
        }
        w.click("Aggiungi");
        QCOMPARE(f.list_operazioni->count(), 1);
        const auto before = colours(f);
        f.state.coloreA = coloreMYC{0, 0, 0, "0"};
        w.click("Aggiungi");
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors.last().contains(QStringLiteral("filamento")), qPrintable(w.errors.last()));
        QCOMPARE(f.list_operazioni->count(), 1);
        QCOMPARE(f.state.operazioni.size(), std::size_t{1});
        QVERIFY(colours(f) == before);
        QVERIFY(f.Label16->isHidden());
        QCOMPARE(f.undoStack->count(), 1);  // the refused add is no step to undo

        // The same refusal for Modify.
        select(w, 0);
        f.state.coloreA = coloreMYC{0, 0, 0, "0"};
        w.click("Modifica");
        QCOMPARE(w.errors.size(), 2);
        QCOMPARE(f.state.operazioni.size(), std::size_t{1});
        QCOMPARE(f.state.operazioni[0].Colore1, kBlue);
        QVERIFY(colours(f) == before);
        QCOMPARE(f.undoStack->count(), 1);
    }
};

QTEST_MAIN(Plan)
#include "test_plan.moc"
