// English beside Italian: the language chosen at start and the texts it gives.
#include "support/WindowTestSupport.h"

#include "app/PopupComboBox.h"
#include "app/StartOptions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

using namespace pigmenta;
using namespace testsupport;

// cleanup reinstalls Italian after each test, so a test that switches to English leaves the
// Italian texts for the next.
class LanguageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void cleanup() { installLanguage(Language::Italian); }

    // An explicit option wins over the locale. Without one, any Italian locale and the C locale
    // give Italian, and other locales give English.
    void theLocaleOrTheOptionChooses() {
        struct Case {
            const char* option;
            QLocale locale;
            Language expected;
        };
        const Case cases[] = {
            {"", QLocale(QLocale::Italian, QLocale::Italy), Language::Italian},
            {"", QLocale(QLocale::Italian, QLocale::Switzerland), Language::Italian},
            {"", QLocale::c(), Language::Italian},  // C/POSIX: the Italian texts
            {"", QLocale(QLocale::English, QLocale::UnitedStates), Language::English},
            {"", QLocale(QLocale::German, QLocale::Germany), Language::English},
            {"en", QLocale(QLocale::Italian, QLocale::Italy), Language::English},
            {"it", QLocale(QLocale::French, QLocale::France), Language::Italian},
        };
        for (const Case& c : cases)
            QVERIFY2(chooseLanguage(QString::fromLatin1(c.option), c.locale) == c.expected,
                     qPrintable(c.locale.name() + " " + c.option));
    }

    void langEnShowsAddWhereItalianShowsAggiungi() {
        const StartOptions options = parseStartOptions({"pigmenta", "--lang", "en"});
        // The Italian locale loses to --lang en. installLanguage reports whether the switch
        // worked.
        QVERIFY(installLanguage(chooseLanguage(options.language, QLocale(QLocale::Italian, QLocale::Italy))));
        {
            TestWindow w;
            TForm1& f = w.form;
            QCOMPARE(f.Aggiungi->text(), QStringLiteral("Add"));
            QCOMPARE(f.svuota->text(), QStringLiteral("Clear"));
            QCOMPARE(f.Check_gradiente->text(), QStringLiteral("Gradient"));
            w.load(writeFile(dir, QStringLiteral("en.gcode"), makeGcode(41, 1, true)));
            QCOMPARE(f.ComboColore->itemText(1), QStringLiteral("Extruder 2"));
            f.Check_gradiente->setChecked(true);
            {
                MuteGuard mute(f.state.barra);
                f.Edit2->setText(QStringLiteral("0"));
                f.Edit3->setText(QStringLiteral("40"));
            }
            w.click("Aggiungi");
            // The list entry reads number, layer range, extruder and, for a gradient, the word
            // gradient.
            QCOMPARE(f.list_operazioni->item(0)->text(), QStringLiteral("1 · layers 0–40 · E0 · gradient"));
            w.saveAnswer = dir.filePath(QStringLiteral("en-out.gcode"));
            w.click("Salva");
            QVERIFY2(f.statusBar->currentMessage().contains(QStringLiteral(" colour blocks for Marlin")),
                     qPrintable(f.statusBar->currentMessage()));
            // When PIGMENTA_SCREENSHOT names a path, the English window is saved there as an
            // image. Unset, no image is made.
            const QByteArray path = qgetenv("PIGMENTA_SCREENSHOT");
            if (!path.isEmpty()) QVERIFY(f.grab().save(QString::fromLocal8Bit(path)));
        }
        // A window built after the switch back shows the Italian texts again, including the
        // combo's extruder names.
        QVERIFY(installLanguage(Language::Italian));
        TestWindow w;
        QCOMPARE(w.form.Aggiungi->text(), QStringLiteral("Aggiungi"));
        QCOMPARE(w.form.ComboColore->itemText(0), QStringLiteral("Estrusore 1"));
    }
};

QTEST_MAIN(LanguageTest)
#include "test_language.moc"
