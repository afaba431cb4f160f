// How the window's controls follow its size, and the smallest size it takes.

#include "frmMain.h"

#include <QWindow>
#include <QtTest>

#include <cmath>

class TestResize : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsSize_data();
    void layoutFollowsSize();
    void cannotShrinkBelowDesign();
    void minimiseAndRestoreKeepLayout();
    void handlerRestoresTheSmallestSize();
};

namespace {
// What the controls' geometry must be for a client area of w x h pixels:
// widths, list height and credits top follow the window; the rest stays.
void checkLayout(const frmMain &f, int w, int h)
{
    const double cw = w * 15.0, ch = h * 15.0;
    auto px = [](double twips) { return static_cast<int>(std::lround(twips / 15)); };
    QCOMPARE(f.size(), QSize(w, h));
    QCOMPARE(f.lblTitulo->geometry(), QRect(0, 16, px(cw), 145));
    QCOMPARE(f.lblCreditos->geometry(), QRect(0, px(ch - 1140), px(cw), 73));
    QCOMPARE(f.IdNombre->geometry(), QRect(80, 208, px(cw - 1470), 24));
    QCOMPARE(f.Familia->geometry(), QRect(80, 240, px(cw - 11190), 24));
    QCOMPARE(f.Estatus->geometry(), QRect(80, 272, px(cw - 11190), 24));
    QCOMPARE(f.lstSinonimosValidos->geometry(), QRect(80, 328, px(cw - 1470), px(ch - 6360)));
    // Never moved or stretched.
    QCOMPARE(f.lblNombre->geometry(), QRect(8, 208, 65, 17));
    QCOMPARE(f.lblFamilia->geometry(), QRect(8, 243, 65, 17));
    QCOMPARE(f.lblEstatus->geometry(), QRect(8, 275, 65, 17));
    QCOMPARE(f.Etiqueta19->geometry(), QRect(80, 312, 161, 17));
}
} // namespace

void TestResize::layoutFollowsSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design") << QSize(963, 492);
    QTest::newRow("wider") << QSize(1400, 492);
    QTest::newRow("taller") << QSize(963, 800);
    QTest::newRow("larger, odd") << QSize(1201, 777);
    QTest::newRow("one pixel over") << QSize(964, 493);
}

// At the design size the name box, list and text boxes come out 120 twips
// (8 px) narrower than designed and the title and credits span the client
// width; a larger window keeps its size and stretches them.
void TestResize::layoutFollowsSize()
{
    QFETCH(QSize, size);
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(size);
    QTRY_COMPARE(f.size(), size);
    checkLayout(f, size.width(), size.height());
    if (size == QSize(963, 492)) {
        QCOMPARE(f.IdNombre->width(), 13095 / 15 - 8);
        QCOMPARE(f.lstSinonimosValidos->height(), 1020 / 15);
        QCOMPARE(f.lblCreditos->y(), 6240 / 15);
    }
}

void TestResize::cannotShrinkBelowDesign()
{
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(500, 300);
    QTest::qWait(50);
    checkLayout(f, 963, 492);
    f.resize(1200, 300);
    QTRY_COMPARE(f.size(), QSize(1200, 492));
    checkLayout(f, 1200, 492);
}

void TestResize::minimiseAndRestoreKeepLayout()
{
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(1100, 600);
    QTRY_COMPARE(f.size(), QSize(1100, 600));
    f.showMinimized();
    QTest::qWait(50);
    f.showNormal();
    QTest::qWait(50);
    checkLayout(f, 1100, 600);
}

// A window system may give the window less than its smallest size (a
// window manager that ignores the hint, a tiling one): the resize handler
// itself then brings it back to the smallest size and lays it out there.
void TestResize::handlerRestoresTheSmallestSize()
{
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.windowHandle());
    f.windowHandle()->resize(500, 300); // past the widget's own minimum
    QTRY_COMPARE(f.size(), QSize(963, 492));
    QTest::qWait(50);
    checkLayout(f, 963, 492);
    f.windowHandle()->resize(1200, 300);
    QTRY_COMPARE(f.size(), QSize(1200, 492));
    checkLayout(f, 1200, 492);
}

QTEST_MAIN(TestResize)
#include "tst_resize.moc"
