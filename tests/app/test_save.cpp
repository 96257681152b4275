// "Salva Gcode" end to end through the real window.
#include "support/WindowTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace pigmenta;
using namespace testsupport;

class Save : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void loadAddSave() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("in.gcode"), makeGcode(4, 2)));
        f.state.coloreA = coloreMYC{0, 0, 100, "0"};
        f.Edit2->setText(QStringLiteral("1"));
        f.Edit3->setText(QStringLiteral("2"));
        w.click("Aggiungi");

        // Cancelling writes nothing and shows nothing.
        w.saveAnswer.clear();
        w.click("Salva");
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).size() == 1);

        const QString out = dir.filePath(QStringLiteral("out.gcode"));
        w.saveAnswer = out;
        w.click("Salva");
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QVERIFY(f.Label16->isHidden());
        const QByteArray written = contents(out);
        // Layer 0 stays magenta, layers 1 and 2 turn blue, layer 3 magenta again:
        // each layer's block after its layer line and after its travel to its height.
        const QByteArray magenta = "M163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n";
        const QByteArray blue = "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P1.0\r\nM164 S0\r\n";
        QCOMPARE(written.count(blue), 4);
        QCOMPARE(written.count(magenta), 4);
        QVERIFY(written.indexOf(";LAYER:1\r\n" + blue + "G0 X100.0 Y100.0 Z0.40\r\n" + blue) >= 0);
        QVERIFY(written.startsWith(";FLAVOR:Marlin\r\nG28 X0 Y0\r\n"));
        // The plan the file was saved with ends it.
        QVERIFY(written.contains("M104 S0\r\n;PIGMENTA_PLAN {\"operations\":[{\"layer_inizio\":1,\"Layer_fine\":2,"));
        QVERIFY(written.endsWith("}]}\r\n"));
        // The list and the buttons stay as they were; saving again gives the same bytes.
        QCOMPARE(f.list_operazioni->count(), 1);
        QVERIFY(f.Salva->isEnabled());
        w.click("Salva");
        QCOMPARE(contents(out), written);

        // Saving over the loaded file itself.
        w.saveAnswer = dir.filePath(QStringLiteral("in.gcode"));
        w.click("Salva");
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(contents(w.saveAnswer), written);
    }

    void aFailedSaveNamesTheFileAndKeepsTheOldOne() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("in2.gcode"), makeGcode(3, 2)));
        w.click("Aggiungi");
        w.saveAnswer = dir.filePath(QStringLiteral("no/such/folder/out.gcode"));
        w.click("Salva");
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors[0].contains(QStringLiteral("no/such/folder/out.gcode")), qPrintable(w.errors[0]));
        QVERIFY(f.Label16->isHidden());
        QVERIFY(f.Salva->isEnabled());
    }
};

QTEST_MAIN(Save)
#include "test_save.moc"
