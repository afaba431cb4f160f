// Selecting a name shows its status, its related names and its family.

#include "CraftedDatabase.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QtTest>

using testsupport::ProgramFolder;

// Drives the main form against prepared databases and checks what a lookup leaves in the status,
// family, related-names list and its caption, and which messages appear. Each test builds its own
// ProgramFolder, puts a database in it, then creates the form and calls Form_Load, so no state
// passes between tests. Most tests go through select, which picks an entry and runs
// IdNombre_Click; the arrow-key test sends real key presses instead. outcomes runs once per row of
// outcomes_data, while the other tests cover behaviour across several lookups, failure, focus and
// large lists.
class TestLookup : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void secondLookupReplacesFirst();
    void noEntrySelectedDoesNothing();
    void focusBackInNameBoxAfterMessage();
    void databaseWithoutRelacion();
    void arrowKeysAndClicksLookUp();
    void manySynonymsInOneInsertion();
};

namespace {
const QString kNoStatus
    = QStringLiteral("El nombre seleccionado no tiene estatus, por favor escoja otro nombre");

// Exact, case-sensitive match from the top, so the first of two equal names wins. Gives -1 when
// the name is absent, which select turns into false.
int indexOf(const frmMain &w, const QString &name)
{
    for (int i = 0; i < w.IdNombre->ListCount(); ++i)
        if (w.IdNombre->List(i) == name)
            return i;
    return -1;
}

QStringList related(const frmMain &w)
{
    QStringList names;
    for (int i = 0; i < w.lstSinonimosValidos->count(); ++i)
        names << w.lstSinonimosValidos->item(i)->text();
    return names;
}

// Selects the entry as the user does and runs the lookup.
bool select(frmMain &w, const QString &name)
{
    // An absent name returns before anything is touched, so QVERIFY(select(...)) also proves that
    // the database loaded with that entry.
    const int i = indexOf(w, name);
    if (i < 0)
        return false;
    w.IdNombre->setCurrentIndex(i);
    // The handler is called directly after the index is set. outcomes expects exactly one message
    // for a name without status, so a lookup started by setCurrentIndex as well would show up
    // there as a second one.
    w.IdNombre_Click();
    return true;
}
} // namespace

void TestLookup::outcomes_data()
{
    // Each row must stream its values in this column order and with these types, because QFETCH in
    // outcomes reads them by name and type.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("estatus"); // empty: the message case
    QTest::addColumn<QStringList>("list"); // related names, in order
    QTest::addColumn<QString>("familia");

    const QString correct = QStringLiteral("Nombre correcto"), syn = QStringLiteral("Sinónimo");
    // Both files must give identical results for the same names. The file name goes into each
    // row's tag to keep the tags distinct.
    for (const char *db : {"sample.mdb", "sample-2003.mdb"}) {
        const QString d = QString::fromLatin1(db);
        QTest::addRow("%s: three synonyms in name order", db)
            << d << "Quercus rugosa Née" << correct
            << QStringList{"Quercus diversicolor Trel.", "Quercus reticulata Bonpl.",
                   "Quercus vellifera Trel."}
            << "Fagaceae";
        // For a synonym the list runs the other way and holds the correct names, of which there
        // may be more than one.
        QTest::addRow("%s: synonym of two correct names", db)
            << d << "Rubus fruticosus L." << syn
            << QStringList{"Rubus plicatus Weihe & Nees", "Rubus ulmifolius Schott"} << "Rosaceae";
        QTest::addRow("%s: link to a missing ID left out", db)
            << d << "Pinus religiosa Kunth" << syn
            << QStringList{"Abies religiosa (Kunth) Schltdl. & Cham."} << "Pinaceae";
        QTest::addRow("%s: correct name without synonyms", db)
            << d << "Abies pinsapo Boiss." << correct << QStringList() << "Pinaceae";
        // This row and the next follow one link from both ends: each name must list the other.
        QTest::addRow("%s: negative ID, correct", db)
            << d << "Taxus baccata L." << correct << QStringList{"Taxus communis J.Nelson"}
            << "Taxaceae";
        QTest::addRow("%s: negative ID, synonym", db)
            << d << "Taxus communis J.Nelson" << syn << QStringList{"Taxus baccata L."}
            << "Taxaceae";
        QTest::addRow("%s: hyphen", db) << d << "Robinia pseudo-acacia L." << syn
                                        << QStringList{"Robinia pseudoacacia L."} << "Fabaceae";
        // The family is still expected although the status is empty: the message case clears
        // status and list but not the family.
        QTest::addRow("%s: Null status", db) << d << "Quercus sp."
                                             << "" << QStringList() << "Fagaceae";
        QTest::addRow("%s: status 0", db) << d << "Pinus sp."
                                          << "" << QStringList() << "Pinaceae";
        QTest::addRow("%s: status 3", db) << d << "Abies × insignis Carrière ex Bailly"
                                          << "" << QStringList() << "Pinaceae";
    }
    const QString t = QStringLiteral("odd-text-status.mdb");
    // A status stored as text counts by its numeric value, and the leading blank does not matter.
    QTest::newRow("text ' 2'") << t << "Betula pubescens Ehrh." << correct
                               << QStringList{"Betula alba L."} << "Betulaceae";
    // Halves go to the even neighbour: 2.5 gives 2 here, and 1.5 also gives 2 further down.
    // Rounding halves up would make this 3 and lead to the message.
    QTest::newRow("text '2.5' is 2")
        << t << "Betula pendula Roth" << correct << QStringList() << "Betulaceae";
    QTest::newRow("text 'abc'") << t << "Corylus avellana L."
                                << "" << QStringList() << "Betulaceae";
    QTest::newRow("text '70000'") << t << "Carpinus betulus L."
                                  << "" << QStringList() << "Betulaceae";
    // A Null family shows as empty text and does not stop the lookup: the status still appears and
    // no message is expected.
    QTest::newRow("Null family") << t << "Ostrya carpinifolia Scop." << correct << QStringList()
                                 << "";
    QTest::newRow("text Null status") << t << "Alnus incana (L.) Moench"
                                      << "" << QStringList() << "Betulaceae";
    QTest::newRow("text '1.5' is 2")
        << t << "Alnus cordata (Loisel.) Duby" << correct << QStringList() << "Betulaceae";
    QTest::newRow("text '-1'") << t << "Corylus colurna L."
                               << "" << QStringList() << "Betulaceae";
    const QString r = QStringLiteral("odd-double-status.mdb");
    QTest::newRow("1.0") << r << "Salix alba L." << syn << QStringList{"Salix babylonica L."}
                         << "Salicaceae";
    QTest::newRow("1.5 is 2") << r << "Salix caprea L." << correct << QStringList() << "Salicaceae";
    QTest::newRow("2.5 is 2") << r << "Salix cinerea L." << correct << QStringList()
                              << "Salicaceae";
    // The half rounds to even again, down to 0, so this is the message case. Rounding up would
    // give 1 and show a synonym.
    QTest::newRow("0.5 is 0") << r << "Salix fragilis L."
                              << "" << QStringList() << "Salicaceae";
    QTest::newRow("3.0") << r << "Salix purpurea L."
                         << "" << QStringList() << "Salicaceae";
    // Just under the half, so it rounds down to 1. The list is empty, yet a synonym without
    // related names still gets its caption and no message.
    QTest::newRow("1.4999 is 1") << r << "Salix viminalis L." << syn << QStringList()
                                 << "Salicaceae";
    QTest::newRow("100000") << r << "Salix triandra L."
                            << "" << QStringList() << "Salicaceae";
}

void TestLookup::outcomes()
{
    QFETCH(QString, database);
    QFETCH(QString, name);
    QFETCH(QString, estatus);
    QFETCH(QStringList, list);
    QFETCH(QString, familia);
    ProgramFolder folder;
    QVERIFY(folder.install(database));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QVERIFY2(select(w, name), qPrintable(name));
    QCOMPARE(w.Estatus->text(), estatus);
    QCOMPARE(related(w), list);
    QCOMPARE(w.Familia->text(), familia);
    // An empty expected status stands for the whole message case: one message with its title, and
    // the caption hidden and emptied.
    if (estatus.isEmpty()) {
        QCOMPARE(folder.messages, QStringList{kNoStatus});
        QCOMPARE(folder.titles, QStringList{QStringLiteral("Orvendal")});
        // isHidden reports an explicit hide. isVisible would not do, since this test never shows
        // the window and its children would count as invisible either way.
        QVERIFY(w.Etiqueta19->isHidden());
        QCOMPARE(w.Etiqueta19->text(), QString());
    } else {
        QVERIFY(folder.messages.isEmpty());
        QVERIFY(!w.Etiqueta19->isHidden());
        // The caption names what the list holds, so it is the opposite of the selected name's own
        // status.
        QCOMPARE(w.Etiqueta19->text(),
            estatus == QStringLiteral("Sinónimo") ? QStringLiteral("Nombre correcto")
                                                  : QStringLiteral("Sinónimo(s)"));
    }
}

// Nothing of an earlier lookup remains after the next one.
void TestLookup::secondLookupReplacesFirst()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(select(w, QStringLiteral("Quercus rugosa Née")));
    QCOMPARE(w.lstSinonimosValidos->count(), 3);
    // Selecting the same name again must still give 3 entries; a list that was not cleared first
    // would hold 6.
    QVERIFY(select(w, QStringLiteral("Quercus rugosa Née")));
    QCOMPARE(w.lstSinonimosValidos->count(), 3);
    QVERIFY(select(w, QStringLiteral("Taxus communis J.Nelson")));
    QCOMPARE(related(w), QStringList{"Taxus baccata L."});
    QCOMPARE(w.Etiqueta19->text(), QStringLiteral("Nombre correcto"));
    // A name without status comes last because it fills neither list nor caption, so leftovers
    // from the synonym before it would show.
    QVERIFY(select(w, QStringLiteral("Pinus sp.")));
    QCOMPARE(related(w), QStringList());
    QVERIFY(w.Etiqueta19->isHidden());
    QCOMPARE(w.Estatus->text(), QString());
    QCOMPARE(w.Familia->text(), QStringLiteral("Pinaceae"));
}

void TestLookup::noEntrySelectedDoesNothing()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    // Establishes the precondition: loading the form leaves no entry selected, so the handler runs
    // with index -1.
    QCOMPARE(w.IdNombre->ListIndex(), -1);
    w.IdNombre_Click();
    QVERIFY(folder.messages.isEmpty());
    QCOMPARE(w.Estatus->text(), QString());
    QCOMPARE(w.Familia->text(), QString());
}

void TestLookup::focusBackInNameBoxAfterMessage()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Focus is moved away first; otherwise the final check could pass just because the name box
    // had it from the start.
    w.Familia->setFocus();
    QTRY_VERIFY(w.Familia->hasFocus());
    QVERIFY(select(w, QStringLiteral("Quercus sp.")));
    QCOMPARE(folder.messages.size(), 1);
    // Focus may land on the box or on its inner edit field, and may arrive only once events are
    // processed, hence the retry.
    QTRY_VERIFY(w.IdNombre->hasFocus() || w.IdNombre->lineEdit()->hasFocus());
}

// A lookup that fails (here: the database has no Relación table) tells the
// user, leaves the fields empty and keeps the window usable.
void TestLookup::databaseWithoutRelacion()
{
    ProgramFolder folder;
    QVERIFY(folder.installBytes(
        testsupport::withoutTable(QStringLiteral("sample.mdb"), QStringLiteral("Relación"))));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    // Filling the name list does not depend on the removed table, so the failure first appears at
    // the lookup.
    QVERIFY(w.IdNombre->ListCount() > 0);
    QVERIFY(select(w, QStringLiteral("Quercus rugosa Née")));
    QCOMPARE(folder.messages.size(), 1);
    QVERIFY(folder.messages[0].startsWith(QStringLiteral("No se pudo consultar")));
    QCOMPARE(w.Estatus->text(), QString());
    QCOMPARE(w.Familia->text(), QString());
    QCOMPARE(w.lstSinonimosValidos->count(), 0);
    QVERIFY(w.Etiqueta19->isHidden());
    // A name without status needs no Relación: it still works.
    QVERIFY(select(w, QStringLiteral("Pinus sp.")));
    QCOMPARE(w.Familia->text(), QStringLiteral("Pinaceae"));
}

// Up and Down in the name box select the next entry and look it up.
void TestLookup::arrowKeysAndClicksLookUp()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int i = indexOf(w, QStringLiteral("Quercus rugosa Née"));
    // Starts one entry above the target so that Down lands on it. This relies on the name not
    // being first in the list.
    w.IdNombre->setCurrentIndex(i - 1);
    QTest::keyClick(w.IdNombre->lineEdit(), Qt::Key_Down);
    QCOMPARE(w.IdNombre->ListIndex(), i);
    // The test never calls IdNombre_Click here, so a filled status proves that the key press
    // itself ran the lookup.
    QCOMPARE(w.Estatus->text(), QStringLiteral("Nombre correcto"));
    QCOMPARE(w.lstSinonimosValidos->count(), 3);
    QTest::keyClick(w.IdNombre->lineEdit(), Qt::Key_Up);
    QCOMPARE(w.IdNombre->ListIndex(), i - 1);
    QCOMPARE(w.IdNombre->Text(), w.IdNombre->List(i - 1));
}

// A correct name with 3,000 synonyms (a file written by the test): the list
// holds every one in name order, and filling it is one insertion into the
// list's model: one layout, and one notice to a screen reader, not one per
// name (which, with accessibility on, made thousands of names take
// minutes).
void TestLookup::manySynonymsInOneInsertion()
{
    constexpr int kSynonyms = 3000;
    std::vector<crafted::Row> taxa{
        {{"ID", std::int64_t(1)}, {"Taxa", std::string("Abies alba Mill.")},
            {"Familia", std::string("Pinaceae")}, {"Estatus", std::int64_t(2)}}};
    std::vector<crafted::Row> relacion;
    QStringList expected;
    for (int i = 0; i < kSynonyms; ++i) {
        // Names in an order unlike their IDs'.
        const std::string name = "Abies sp. " + std::to_string(100000 + (i * 7919) % kSynonyms);
        // IDs start at 2 because 1 belongs to the correct name, to which every synonym links
        // below.
        taxa.push_back({{"ID", std::int64_t(i + 2)}, {"Taxa", name},
            {"Familia", std::string("Pinaceae")}, {"Estatus", std::int64_t(1)}});
        relacion.push_back({{"IDsinónimo", std::int64_t(i + 2)}, {"IDválido", std::int64_t(1)}});
        expected << QString::fromStdString(name);
    }
    expected.sort();
    ProgramFolder folder;
    QFile f(testsupport::fixture(QStringLiteral("sample.mdb")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(folder.installBytes(
        crafted::withRows(f.readAll(), {{"Taxa", taxa}, {"Relación", relacion}})));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    // The exact count also shows that the sample's own names are gone, leaving the 3,000 synonyms
    // and the one correct name.
    QCOMPARE(w.IdNombre->ListCount(), kSynonyms + 1);

    // Attached after loading and just before the lookup, so it counts only the insertions of that
    // lookup. Adding names one by one would give 3000.
    QSignalSpy insertions(w.lstSinonimosValidos->model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(select(w, QStringLiteral("Abies alba Mill.")));
    QCOMPARE(related(w), expected);
    QCOMPARE(insertions.count(), 1);
}

// The widgets under test need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
