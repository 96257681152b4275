// The command line writes the same bytes as the window after the same
// additions through the real controls and a save.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"
#include "app/Swatch.h"

#include <QCheckBox>
#include <QPushButton>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>

using namespace testsupport;

// Runs the window and the command-line tool on the same fixture and requires byte-identical
// output; dir holds the plan and both outputs while the test object lives.
class CliMatchesWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Adds one row per named Cura fixture. fixture() gives an empty path for a file that is not
    // there, and sameBytes skips that row instead of failing it.
    void sameBytes_data() {
        QTest::addColumn<QString>("file");
        for (const char* name : {"cura_2.3.1_puzzle_all_reprap.gcode", "cura_3.5.0_CE3_xyzCalibration_cube_noMINX.gcode",
                                 "cura_4.11.0_CE3_Part3_CRLF.gcode", "cura_4.13.1_CE3_30mm_cube.gcode",
                                 "cura_5.2.2_UMS5_Griffin_3DBenchy_large.gcode"})
            QTest::newRow(name) << fixture(name);
    }

    // Loads the file, adds a plain and a gradient operation through the real controls and saves.
    // It then writes the same two operations as a JSON plan, runs the tool on the same input and
    // compares the two outputs.
    void sameBytes() {
        QFETCH(QString, file);
        if (file.isEmpty()) QSKIP("fixture absent");
        TestWindow w;
        TForm1& f = w.form;
        w.load(file);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // The ranges come from the end bar's maximum. For the 30 mm cube (150 layers, maximum 149)
        // they are 2–74 for the plain colour and 49–148 for the gradient, so the two ranges
        // overlap.
        const int last = f.bar_A->maximum();
        const int plainStart = 2, plainEnd = last / 2, gradStart = last / 3, gradEnd = last - 1;

        // A plain colour for tool 0: base swatch 3 (entry 2, 98/2/0).
        QTest::mouseDClick(f.swatches[2], Qt::LeftButton);
        f.Edit3->setText(QString::number(plainEnd));
        f.Edit2->setText(QString::number(plainStart));
        QTest::mouseClick(f.Aggiungi, Qt::LeftButton);

        // A gradient for tool 0 from grid swatch 27 (0/0/100) to base swatch 1 (100/0/0).
        f.Check_gradiente->setChecked(true);
        QTest::mouseDClick(f.swatches[26], Qt::LeftButton);
        // Index 1 points the next double-click at the second colour slot, so swatch 1 becomes the
        // gradient's end colour.
        f.ComboColore->setCurrentIndex(1);
        QTest::mouseDClick(f.swatches[0], Qt::LeftButton);
        f.Edit3->setText(QString::number(gradEnd));
        f.Edit2->setText(QString::number(gradStart));
        QTest::mouseClick(f.Aggiungi, Qt::LeftButton);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));

        // saveAnswer is the path handed to the save step when Salva is clicked, so the window
        // writes where this test can read it back.
        const QString fromWindow = dir.filePath(QStringLiteral("window.gcode"));
        w.saveAnswer = fromWindow;
        QTest::mouseClick(f.Salva, Qt::LeftButton);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));

        // Each plan entry repeats what the controls held at that click. The plain entry's colore2
        // is 0/100/0, the second slot's start-up value that the first addition left untouched.
        const std::string plan =
            R"({"operations": [
  {"layer_inizio": )" + std::to_string(plainStart) + R"(, "Layer_fine": )" + std::to_string(plainEnd) + R"(,
   "checkGradiente": false, "comboestrusore": 0, "combocolore": 0,
   "Colore1": {"M": 98, "Y": 2, "C": 0}, "colore2": {"M": 0, "Y": 100, "C": 0}},
  {"layer_inizio": )" + std::to_string(gradStart) + R"(, "Layer_fine": )" + std::to_string(gradEnd) + R"(,
   "checkGradiente": true, "comboestrusore": 0, "combocolore": 1,
   "Colore1": {"M": 0, "Y": 0, "C": 100}, "colore2": {"M": 100, "Y": 0, "C": 0}}
]})";
        const QString planFile = writeFile(dir, QStringLiteral("plan.json"), plan);
        const QString fromCli = dir.filePath(QStringLiteral("cli.gcode"));
        QProcess cli;
        // PIGMENTA_CLI is the path of the built tool, given at compile time.
        cli.start(QStringLiteral(PIGMENTA_CLI), {"apply", "--plan", planFile, file, "-o", fromCli});
        // The wait is capped at 60 seconds; a tool that is still running fails the test here.
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(cli.readAllStandardError(), QByteArray());
        const QByteArray a = contents(fromWindow), b = contents(fromCli);
        // The saved file must be larger than the input, which shows the additions were written.
        QVERIFY(a.size() > QFileInfo(file).size());
        QVERIFY(a == b);
    }
};

QTEST_MAIN(CliMatchesWindow)
#include "test_cli_matches_window.moc"
