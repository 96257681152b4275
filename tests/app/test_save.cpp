// "Salva Gcode" end to end through the real window.
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "app/PopupComboBox.h"
#include "gcode/MappedInput.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace pigmenta;
using namespace testsupport;

namespace {
}  // namespace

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
        // The status bar says where the file went, how many blocks, for which firmware.
        const QString status = f.statusBar->currentMessage();
        QVERIFY2(status.contains(QDir::toNativeSeparators(out)) && status.contains(QStringLiteral(": 8,")) &&
                     status.contains(QStringLiteral("Marlin")),
                 qPrintable(status));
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

    // A large file stays mapped while it is loaded, as the program keeps it.
    // Another program may rewrite it meanwhile (the slicer, slicing again):
    // it gets to at once, and a save writes what was loaded, as before.
    void aLoadedFileRewrittenMeanwhileSavesAsLoaded() {
        pigmenta::allowMappedInput();
        TestWindow w;
        TForm1& f = w.form;
        std::string gcode = makeGcode(4, 2);
        std::string header;
        while (header.size() < 2 << 20) header += "; a long comment of the header\n";
        gcode.insert(gcode.find(";LAYER:1"), header);
        const QString in = writeFile(dir, QStringLiteral("large.gcode"), gcode);
        w.load(in);
        {
            // Mapped: a program that would not wait is told to.
            const int writer = ::open(QFile::encodeName(in).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
                QSKIP("files cannot be mapped here");
            }
            QCOMPARE(errno, EWOULDBLOCK);
        }
        w.click("Aggiungi");
        w.saveAnswer = dir.filePath(QStringLiteral("large-before.gcode"));
        w.click("Salva");
        const QByteArray before = contents(w.saveAnswer);
        QVERIFY(before.contains("M164 S0"));

        QFile other(in);
        QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        other.write("; another program's file\nG1 X1 Y1 E1\n");
        other.close();
        w.saveAnswer = dir.filePath(QStringLiteral("large-after.gcode"));
        w.click("Salva");
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(contents(w.saveAnswer), before);
        QVERIFY(f.state.codice.intact());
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

    // A saved file carries its plan: loading it back restores the list and its
    // colours, and saving again writes the same bytes (no second set of blocks).
    void theSavedPlanComesBackWithTheFile() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("trip.gcode"), makeGcode(8, 2, true)));
        f.state.coloreA = coloreMYC{0, 0, 100, "0"};
        setRange(f, "1", "3");
        w.click("Aggiungi");
        f.Check_gradiente->setChecked(true);
        f.Combo_estrusore->setCurrentIndex(1);
        setRange(f, "2", "6");
        w.click("Aggiungi");
        f.state.output.minSharePercent = 2;
        QStringList shown;
        for (int i = 0; i < f.list_operazioni->count(); ++i) shown << f.list_operazioni->item(i)->text();
        const auto coloursBefore = colours(f);
        const QString out = dir.filePath(QStringLiteral("trip-out.gcode"));
        w.saveAnswer = out;
        w.click("Salva");
        const QByteArray first = contents(out);

        w.click("svuota");
        f.state.output = OutputSettings{};
        w.load(out);
        QVERIFY2(w.errors.isEmpty() && w.warnings.isEmpty(), qPrintable((w.errors + w.warnings).join('\n')));
        QStringList again;
        for (int i = 0; i < f.list_operazioni->count(); ++i) again << f.list_operazioni->item(i)->text();
        QCOMPARE(again, shown);
        QVERIFY(colours(f) == coloursBefore);
        QCOMPARE(f.state.output.minSharePercent, 2.0);
        QVERIFY(f.Salva->isEnabled());
        QVERIFY(!f.hasUnsavedChanges());
        const QString second = dir.filePath(QStringLiteral("trip-again.gcode"));
        w.saveAnswer = second;
        w.click("Salva");
        QCOMPARE(contents(second), first);
    }

    void theChosenFirmwareIsWritten() {
        TestWindow w;
        TForm1& f = w.form;
        w.load(writeFile(dir, QStringLiteral("rrf.gcode"), makeGcode(4, 2)));
        f.dialogs.editOutput = [](QWidget*, OutputSettings& s) {
            s.firmware = Firmware::RepRapFirmware;
            return true;
        };
        f.findChild<QAction*>(QStringLiteral("actionOutput"))->trigger();
        setRange(f, "1", "2");
        w.click("Aggiungi");
        w.saveAnswer = dir.filePath(QStringLiteral("rrf-out.gcode"));
        w.click("Salva");
        const QByteArray written = contents(w.saveAnswer);
        // The settings reach the save: its blocks, its report and the plan line.
        QVERIFY(written.contains("\r\nM567 P0 E"));
        QVERIFY(!written.contains("M164"));
        QVERIFY(written.contains("\"firmware\":\"reprapfirmware\""));
        QVERIFY(f.statusBar->currentMessage().contains(QStringLiteral("RepRapFirmware")));
    }

    // A plan line that cannot be read, or mixing commands of another program:
    // the file loads, with an empty plan, and a warning says what was found.
    void warningsAfterALoad() {
        TestWindow w;
        TForm1& f = w.form;
        std::string g = makeGcode(3, 2);
        w.load(writeFile(dir, QStringLiteral("bad-plan.gcode"), g + ";PIGMENTA_PLAN {\"operations\": [\n"));
        QCOMPARE(w.warnings.size(), 1);
        QCOMPARE(f.state.cont_layer, 3);
        QCOMPARE(f.list_operazioni->count(), 0);
        QVERIFY(w.errors.isEmpty());

        w.warnings.clear();
        g.insert(g.find(";LAYER:1"), "M165 A0.5 B0.5\n");
        w.load(writeFile(dir, QStringLiteral("foreign.gcode"), g));
        QCOMPARE(w.warnings.size(), 1);
        const int line = 1 + int(std::count(g.begin(), g.begin() + std::ptrdiff_t(g.find("M165")), '\n'));
        QVERIFY2(w.warnings[0].contains(QString::number(line)), qPrintable(w.warnings[0]));
    }
};

QTEST_MAIN(Save)
#include "test_save.moc"
