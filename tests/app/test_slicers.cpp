// Files of other slicers in the real window: a PrusaSlicer file (and one
// without any markers) loads with its layers and its path is drawn.
#include "support/WindowTestSupport.h"

#include "app/PathView.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <QScrollBar>

using namespace testsupport;

namespace {
// Pixels of `colour` or a darker shade of it: the view shades lines by depth
// without changing their hue.
int count(const QImage& image, QRgb colour) {
    int n = 0;
    const int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    const int k = int(std::max_element(c, c + 3) - c);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
            const double f = double(v[k]) / c[k];
            bool shade = f > 0.3 && f <= 1.01;
            for (int i = 0; i < 3 && shade; ++i) shade = std::abs(v[i] - f * c[i]) <= 3;
            if (shade) ++n;
        }
    return n;
}
const QRgb kRed = qRgb(255, 0, 0);  // M 100 in RYB: the initial colour of tool 0
}  // namespace

class Slicers : public QObject {
    Q_OBJECT

private slots:
    void aFileIsDrawnWithItsLayers_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("layers");
        QTest::newRow("PrusaSlicer 2.7.4") << "prusaslicer_2.7.4_screw.gcode" << "PrusaSlicer" << 139;
        QTest::newRow("no markers") << "slic3r_1.3.0_xyz_cube_no_markers.gcode" << "no markers" << 100;
    }

    void aFileIsDrawnWithItsLayers() {
        QFETCH(QString, file);
        QFETCH(QString, family);
        QFETCH(int, layers);
        const QString path = fixture(file.toLatin1().constData());
        if (path.isEmpty()) QSKIP("fixture absent");
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        PathView* view = w.form.Viewport3D1;
        QCOMPARE(count(view->grabFramebuffer(), kRed), 0);

        w.load(path);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QVERIFY(w.form.state.family != nullptr);
        QCOMPARE(QString::fromLatin1(w.form.state.family->name.data(),
                                     static_cast<qsizetype>(w.form.state.family->name.size())),
                 family);
        QCOMPARE(w.form.state.cont_layer, layers);
        // The window names the slicer beside the file.
        QVERIFY2(w.form.windowTitle().contains(family == QStringLiteral("no markers") ? QStringLiteral("senza marcatori")
                                                                                      : family),
                 qPrintable(w.form.windowTitle()));
        QCOMPARE(w.form.bar_A->maximum(), layers - 1);
        QCOMPARE(w.form.Edit3->text(), QString::number(layers - 1));

        // The outer walls and skin are drawn in tool 0's initial colour.
        const int red = count(view->grabFramebuffer(), kRed);
        QVERIFY2(red > 500, qPrintable(QString::number(red)));
    }
};

QTEST_MAIN(Slicers)
#include "test_slicers.moc"
