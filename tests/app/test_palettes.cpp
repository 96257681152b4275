// The swatch palettes driven through the real widgets.
#include "app/PopupComboBox.h"
#include "app/Swatch.h"
#include "app/TForm1.h"
#include "support/WindowTestSupport.h"
#include "colour/DisplayColour.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace pigmenta;

// Drives the swatch palettes through the real widgets. init builds a fresh window before each
// test.
class Palettes : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TestWindow> window;
    TForm1* form = nullptr;

    // The expected on-screen colour of an MYC mix under the colour model currently chosen.
    QColor shown(const coloreMYC& c) const { return QColor::fromRgba(MYCToAlphaColor(c, form->state.modello)); }
    // Swatch numbers start at 1 and map to swatches[k - 1]. In these tests, color_bar pages
    // swatches 1–26 and color_bar_1 pages 27–131.
    Swatch* swatch(int k) const { return form->swatches[k - 1]; }
    coloreMYC mix(double m, double y, double c) const { return coloreMYC{m, y, c, "0"}; }

private slots:
    void init() {
        window = std::make_unique<testsupport::TestWindow>();
        form = &window->form;
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // The errors are copied before the window is destroyed and checked after, so the window is
    // freed even when the check fails.
    void cleanup() {
        const QStringList errors = window->errors;
        window.reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Before any paging, swatches 1, 26, 27 and 131 already show their entries. All four paging
    // buttons are on, and every swatch shows a pointing-hand cursor.
    void swatchesShowTheirEntriesFromStartUp() {
        QCOMPARE(swatch(1)->fill(), shown(mix(100, 0, 0)));
        QCOMPARE(swatch(26)->fill(), shown(mix(75, 25, 0)));
        QCOMPARE(swatch(27)->fill(), shown(mix(0, 0, 100)));
        QCOMPARE(swatch(131)->fill(), shown(mix(1, 3, 96)));
        for (QToolButton* b : {form->Button1, form->Button7, form->Button8, form->Button9}) QVERIFY(b->isEnabled());
        for (int k = 1; k <= 131; ++k) QCOMPARE(swatch(k)->cursor().shape(), Qt::PointingHandCursor);
    }

    void pagingAtBothEnds() {
        // 274 is the last page of the base bar: the forward button is off, and a click on it does
        // nothing.
        form->color_bar->setValue(274);
        QCOMPARE(swatch(26)->fill(), shown(mix(99, 0, 1)));
        QVERIFY(!form->Button8->isEnabled());
        QVERIFY(form->Button1->isEnabled());
        QTest::mouseClick(form->Button8, Qt::LeftButton);  // disabled: nothing happens
        QCOMPARE(form->color_bar->value(), 274);

        // 5046 is the last page of the grid bar. One step back gives 5045 and turns the forward
        // button on again.
        form->color_bar_1->setValue(5046);
        QCOMPARE(swatch(27)->fill(), shown(mix(87, 0, 13)));
        QCOMPARE(swatch(131)->fill(), shown(mix(100, 0, 0)));
        QVERIFY(!form->Button9->isEnabled());
        QTest::mouseClick(form->Button7, Qt::LeftButton);
        QCOMPARE(form->color_bar_1->value(), 5045);
        QVERIFY(form->Button9->isEnabled());

        // A step at the start changes nothing and disables the button pressed.
        form->color_bar->setValue(0);
        // The button is forced on at page 0. Its click then leaves the page at 0 and turns the
        // button off again.
        form->Button1->setEnabled(true);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->color_bar->value(), 0);
        QVERIFY(!form->Button1->isEnabled());
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        QCOMPARE(form->color_bar->value(), 1);
        QCOMPARE(swatch(1)->fill(), shown(mix(99, 1, 0)));
        QVERIFY(form->Button1->isEnabled());
    }

    void hoverReadOuts() {
        // The pointer starts on a button outside the palettes, so the next move is a fresh enter
        // on the swatch.
        QTest::mouseMove(static_cast<QWidget*>(form->load), QPoint(5, 5));
        QTest::mouseMove(swatch(1), QPoint(5, 5));
        QCOMPARE(form->Label17->text(), QStringLiteral("Colori di base  ->  (100,0,0)"));
        QTest::mouseMove(swatch(27), QPoint(5, 5));
        QCOMPARE(form->Label1->text(), QStringLiteral("Colore %  ->  (0,0,100)"));
        // Leaving swatch 1 brings the base label back to its plain text.
        QCOMPARE(form->Label17->text(), QStringLiteral("Colori di base"));  // left swatch 1
        QTest::mouseMove(form->Colore_1, QPoint(5, 5));
        QCOMPARE(form->Label1->text(), QStringLiteral("Colore %  ->  (100,0,0)"));
        QTest::mouseMove(form->Colore_2, QPoint(5, 5));
        QCOMPARE(form->Label1->text(), QStringLiteral("Colore %  ->  (0,100,0)"));
        QTest::mouseMove(static_cast<QWidget*>(form->load), QPoint(5, 5));
        QCOMPARE(form->Label1->text(), QStringLiteral("Tutti i colori"));
        // The read-out follows the page shown at the moment.
        form->color_bar->setValue(10);
        QTest::mouseMove(swatch(3), QPoint(5, 5));
        QCOMPARE(form->Label17->text(), QStringLiteral("Colori di base  ->  (88,12,0)"));
    }

    // With the combo at index 1, a double-click fills coloreB and leaves coloreA as it was. At
    // index 0 it fills coloreA.
    void pickingFillsTheSlotTheComboAddresses() {
        form->color_bar->setValue(10);
        form->ComboColore->setCurrentIndex(1);
        QTest::mouseDClick(swatch(3), Qt::LeftButton);
        QCOMPARE(form->state.coloreB, mix(88, 12, 0));
        QCOMPARE(form->Colore_2->fill(), shown(mix(88, 12, 0)));
        QCOMPARE(form->state.coloreA, mix(100, 0, 0));

        form->ComboColore->setCurrentIndex(0);
        form->color_bar_1->setValue(100);
        QTest::mouseDClick(swatch(28), Qt::LeftButton);  // entry 101: 1/0/99
        QCOMPARE(form->state.coloreA, mix(1, 0, 99));
        QCOMPARE(form->Colore_1->fill(), shown(mix(1, 0, 99)));
    }

    // A single click on swatch 67 leaves the slot as it was; swatch 68 picks on one click.
    void onlyRectangle68PicksOnASingleClick() {
        QTest::mouseClick(swatch(67), Qt::LeftButton);
        QCOMPARE(form->state.coloreA, mix(100, 0, 0));
        QTest::mouseClick(swatch(68), Qt::LeftButton);  // entry 41: 0/41/59
        QCOMPARE(form->state.coloreA, mix(0, 41, 59));
        // The swatch can also be found by its name.
        QCOMPARE(form->FindComponent(QStringLiteral("rectangle68")), static_cast<QWidget*>(swatch(68)));
    }

    void aModelSwitchRecoloursThePagedSwatches() {
        form->color_bar->setValue(100);
        form->color_bar_1->setValue(5046);
        form->RadioButton2->click();
        QCOMPARE(swatch(1)->fill(), QColor(255, 255, 0));   // 0/100/0 in MYC
        QCOMPARE(swatch(131)->fill(), QColor(255, 0, 255)); // 100/0/0 in MYC
        form->RadioButton1->click();
        QCOMPARE(swatch(131)->fill(), QColor(255, 0, 0));
        // Switching the model back and forth keeps the base page at 100.
        QCOMPARE(form->color_bar->value(), 100);
    }
};

QTEST_MAIN(Palettes)
#include "test_palettes.moc"
