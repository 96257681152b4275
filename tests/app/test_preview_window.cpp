// The preview in the real window: what the framebuffer shows after a load
// (the model fitted, centred and in its colours, shaded), at sensitivity 0,
// when slot 1 changes while its range is shown, after many wheel notches, and
// what the layer slider and the dimming check box change.
#include "support/ImageShades.h"
#include "support/WindowTestSupport.h"

#include "app/LayerControls.h"
#include "app/PathView.h"
#include "app/Swatch.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace testsupport;

namespace {

// A pixel of the path: the background and the grid are neutral greys, the
// initial tool colours are not.
bool onPath(QRgb p) {
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo > 24;
}

// Pixels that are `colour` scaled by one factor between `lowest` and 1 (shaded, same hue).
int countShades(const QImage& image, QRgb colour, double lowest = 0.3) { return shadePixels(image, colour, lowest, 3); }

struct Coverage {
    int pixels = 0;
    QRect box;
};

Coverage coverage(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (onPath(image.pixel(x, y))) {
                ++c.pixels;
                c.box = c.box.united(QRect(x, y, 1, 1));
            }
    return c;
}

void wheel(QWidget* view, int delta, int notches) {
    for (int i = 0; i < notches; ++i) {
        QWheelEvent e(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &e);
    }
}

const QRgb kRed = qRgb(255, 0, 0);     // M 100 in RYB: the initial colour of tool 0
const QRgb kBlue = qRgb(42, 95, 153);  // C 100 in RYB

}  // namespace

class PreviewWindow : public QObject {
    Q_OBJECT

private slots:
    void framebufferFollowsLoadSensitivityAndSlots() {
        const QString benchy = fixture("cura_4.12.1_CE3_3DBenchy-New_large.gcode");
        if (benchy.isEmpty()) QSKIP("fixtures absent");
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        PathView* view = w.form.Viewport3D1;

        QImage before = view->grabFramebuffer();
        QCOMPARE(coverage(before).pixels, 0);
        // A neutral grey background, darker at the top.
        const QRgb top = before.pixel(before.width() / 2, 2), bottom = before.pixel(before.width() / 2, before.height() - 3);
        QVERIFY(qRed(top) == qGreen(top) && qGreen(top) == qBlue(top));
        QVERIFY(qRed(bottom) == qGreen(bottom) && qGreen(bottom) == qBlue(bottom));
        QVERIFY(qRed(top) < qRed(bottom));

        w.load(benchy);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // The sensitivity is set from the file, above the old fixed 10.
        const int sensitivity = w.form.bar_sensibilita->value();
        QVERIFY2(sensitivity > 10, qPrintable(QString::number(sensitivity)));
        QCOMPARE(w.form.Edit1->text(), QString::number(sensitivity));
        const QImage loaded = view->grabFramebuffer();
        const int red = countShades(loaded, kRed);
        if (const QByteArray shot = qgetenv("PIGMENTA_SCREENSHOT"); !shot.isEmpty())
            w.form.grab().save(QString::fromLocal8Bit(shot));
        QVERIFY2(red > 2000, qPrintable(QString::number(red)));
        // Shaded, not flat: the far side is darker than the near side.
        QVERIFY(countShades(loaded, kRed, 0.3) > countShades(loaded, kRed, 0.9));

        w.form.Edit1->setText(QStringLiteral("0"));
        QCOMPARE(countShades(view->grabFramebuffer(), kRed), 0);
        w.form.Edit1->setText(QString::number(sensitivity));
        QCOMPARE(countShades(view->grabFramebuffer(), kRed), red);

        // After a load the editor's range covers every layer for tool 0, so a
        // new colour in slot 1 shows on the whole path at once.
        QTest::mouseDClick(w.form.swatches[26], Qt::LeftButton);  // 0/0/100
        const QImage after = view->grabFramebuffer();
        QCOMPARE(countShades(after, kRed), 0);
        QVERIFY(countShades(after, kBlue) > red / 2);
        // Nothing of the path's own colours changed: only the preview.
        QCOMPARE(w.form.state.colori.of(w.form.state.list_punti.front(), 0).M, 100.0);
    }

    void cubeIsFittedAndSurvivesTheWheel() {
        const QString cube = fixture("cura_4.13.1_CE3_30mm_cube.gcode");
        if (cube.isEmpty()) QSKIP("fixtures absent");
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        PathView* view = w.form.Viewport3D1;
        w.load(cube);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));

        const QImage image = view->grabFramebuffer();
        const Coverage c = coverage(image);
        const double share = double(c.pixels) / (image.width() * image.height());
        QVERIFY2(share >= 0.15, qPrintable(QString::number(share)));
        const QPointF off = QRectF(c.box).center() - QRectF(image.rect()).center();
        QVERIFY2(std::abs(off.x()) <= 0.1 * image.width() && std::abs(off.y()) <= 0.1 * image.height(),
                 qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));

        // The reset button brings back the same picture after a drag and a zoom.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(160, 140), view->mapToGlobal(QPointF(160, 140)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(160, 140));
        wheel(view, 120, 5);
        QVERIFY(view->grabFramebuffer() != image);
        QTest::mouseClick(w.form.Button6, Qt::LeftButton);
        QCOMPARE(view->grabFramebuffer(), image);

        // Forty notches either way: the camera neither passes the model nor loses it.
        for (int delta : {120, -120}) {
            QTest::mouseClick(w.form.Button6, Qt::LeftButton);
            wheel(view, delta, 40);
            QVERIFY2(w.form.state.rig.cameraZ < 0, "the camera stays on its side of the model");
            const int drawn = coverage(view->grabFramebuffer()).pixels;
            QVERIFY2(drawn > 50, qPrintable(QStringLiteral("%1 notches of %2: %3 pixels").arg(40).arg(delta).arg(drawn)));
        }
    }

    void layerSliderAndDimming() {
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        auto* slider = qobject_cast<QSlider*>(w.form.FindComponent(QStringLiteral("LayerSlider")));
        auto* dim = qobject_cast<QCheckBox*>(w.form.FindComponent(QStringLiteral("CheckAttenua")));
        auto* controls = w.form.Viewport3D1->findChild<LayerControls*>();
        QVERIFY(slider && dim && controls);
        QVERIFY(!slider->isEnabled());
        QVERIFY(dim->isChecked());
        // Beside the path, inside the view's right edge.
        QVERIFY(controls->geometry().right() < w.form.Viewport3D1->width());
        QVERIFY(controls->geometry().left() > w.form.Viewport3D1->width() / 2);

        QTemporaryDir dir;
        w.load(writeFile(dir, "tower.gcode", makeGcode(20, 20)));
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        PathView* view = w.form.Viewport3D1;
        QVERIFY(slider->isEnabled());
        QCOMPARE(slider->maximum(), 19);
        QCOMPARE(slider->value(), 19);
        QTRY_COMPARE(controls->legendColour(0), std::optional<QColor>(QColor(kRed)));
        QVERIFY(controls->legend()->text().contains(QStringLiteral("Layer 19")));
        const int all = countShades(view->grabFramebuffer(), kRed);
        QVERIFY(all > 100);

        // Half the layers: fewer lines, the upper half gone.
        slider->setValue(9);
        const int half = countShades(view->grabFramebuffer(), kRed);
        QVERIFY2(half < all && half > 0, qPrintable(QStringLiteral("%1 of %2").arg(half).arg(all)));
        QTRY_VERIFY(controls->legend()->text().contains(QStringLiteral("Layer 9")));
        slider->setValue(19);

        // Range 5..8 being edited: the other layers dim, unless the box is cleared.
        w.form.Edit2->setText(QStringLiteral("5"));
        w.form.Edit3->setText(QStringLiteral("8"));
        const QImage dimmed = view->grabFramebuffer();
        const int bright = countShades(dimmed, kRed, 0.45);
        const int darker = countShades(dimmed, kRed, 0.1) - bright;
        QVERIFY2(darker > bright, qPrintable(QStringLiteral("%1 dim, %2 bright").arg(darker).arg(bright)));
        dim->setChecked(false);
        QCOMPARE(countShades(view->grabFramebuffer(), kRed, 0.45), all);

        // The legend follows the pending edit on its layer.
        QTest::mouseDClick(w.form.swatches[26], Qt::LeftButton);  // 0/0/100 into slot 1
        slider->setValue(6);
        QTRY_COMPARE(controls->legendColour(0), std::optional<QColor>(QColor(kBlue)));
        slider->setValue(2);
        QTRY_COMPARE(controls->legendColour(0), std::optional<QColor>(QColor(kRed)));
        QVERIFY(!controls->legendColour(1));
    }
};

QTEST_MAIN(PreviewWindow)
#include "test_preview_window.moc"
