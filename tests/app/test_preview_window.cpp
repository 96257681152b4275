// The preview in the real window: what the framebuffer shows after a load,
// at sensitivity 0, and when slot 1 changes while its range is shown.
#include "support/WindowTestSupport.h"

#include "app/PathView.h"
#include "app/Swatch.h"

#include <QLineEdit>

using namespace testsupport;

namespace {
int count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}
const QRgb kRed = qRgb(255, 0, 0);        // M 100 in RYB: the initial colour of tool 0
const QRgb kBlue = qRgb(42, 95, 153);     // C 100 in RYB
const QRgb kBackground = qRgb(100, 149, 237);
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
        QVERIFY(count(before, kBackground) > before.width() * before.height() / 2);
        QCOMPARE(count(before, kRed), 0);

        w.load(benchy);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        const int red = count(view->grabFramebuffer(), kRed);
        if (const QByteArray shot = qgetenv("PIGMENTA_SCREENSHOT"); !shot.isEmpty())
            w.form.grab().save(QString::fromLocal8Bit(shot));
        QVERIFY2(red > 500, qPrintable(QString::number(red)));

        w.form.Edit1->setText(QStringLiteral("0"));
        QCOMPARE(count(view->grabFramebuffer(), kRed), 0);
        w.form.Edit1->setText(QStringLiteral("10"));
        QCOMPARE(count(view->grabFramebuffer(), kRed), red);

        // After a load the editor's range covers every layer for tool 0, so a
        // new colour in slot 1 shows on the whole path at once.
        QTest::mouseDClick(w.form.swatches[26], Qt::LeftButton);  // 0/0/100
        const QImage after = view->grabFramebuffer();
        QCOMPARE(count(after, kRed), 0);
        QVERIFY(count(after, kBlue) > red / 2);
        // Nothing of the path's own colours changed: only the preview.
        QCOMPARE(w.form.state.colori.of(w.form.state.list_punti.front(), 0).M, 100.0);
    }
};

QTEST_MAIN(PreviewWindow)
#include "test_preview_window.moc"
