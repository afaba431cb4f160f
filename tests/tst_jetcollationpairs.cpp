// The engine's General sort order, rule by rule: the keys of names picked
// from the collation lists are the index keys another Jet writer wrote for
// them; pairs of texts in the engine's order, both through compare() and the
// sort keys; the keys' prefixes.
#include "jet/JetCollation.h"

#include <QFile>
#include <QTest>

#include <random>
#include <string>

using orv::JetCollation;

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int keyOrder(const QByteArray &a, const QByteArray &b)
{
    std::string ka, kb;
    JetCollation::general().appendSortKey(a.toStdString(), ka);
    JetCollation::general().appendSortKey(b.toStdString(), kb);
    return sign(ka.compare(kb));
}

// A name of a list file, unescaped (\t \n \r \\ \uXXXX).
QByteArray unescaped(const QByteArray &escaped)
{
    const QString in = QString::fromUtf8(escaped);
    QString name;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c != QLatin1Char('\\') || i + 1 == in.size()) {
            name += c;
            continue;
        }
        const QChar e = in[++i];
        if (e == QLatin1Char('t'))
            name += QLatin1Char('\t');
        else if (e == QLatin1Char('n'))
            name += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            name += QLatin1Char('\r');
        else if (e == QLatin1Char('u')) {
            name += QChar(char16_t(in.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else
            name += e;
    }
    return name.toUtf8();
}

// The engine's key as ours writes it: every 00 and 01 byte as 01 and the
// byte plus one.
QByteArray escapedKey(const QByteArray &engine)
{
    QByteArray out;
    for (const char c : engine) {
        if (static_cast<unsigned char>(c) <= 1)
            out += '\x01';
        out += static_cast<unsigned char>(c) <= 1 ? char(c + 1) : c;
    }
    return out;
}

} // namespace

class tst_JetCollationPairs : public QObject {
    Q_OBJECT

private slots:
    void engineKeys();
    void pairs_data();
    void pairs();
    void compareAgreesWithKeys();
    void keyPrefixes();
};

// Every rule of the key, as the index bytes show it: a mark before any
// letter taking a position of its own (and none among the unprintables'),
// the accents of ligatures one a letter, accents that add up past FF, the
// accents' end cut at the last above 02, small kana, characters beyond
// U+FFFF.
void tst_JetCollationPairs::engineKeys()
{
    QFile f(QStringLiteral(ORV_TEST_DATA "/collation-keys.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int checked = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> cells = line.split('\t');
        QCOMPARE(cells.size(), 3);
        const QByteArray name = unescaped(cells[2]);
        std::string key;
        JetCollation::general().appendSortKey(name.toStdString(), key);
        const QByteArray want = escapedKey(QByteArray::fromHex(cells[1]));
        if (QByteArray::fromStdString(key) != want)
            QFAIL(qPrintable(QStringLiteral("%1 (%2): %3, the engine's %4")
                                 .arg(QString::fromUtf8(cells[2]), QString::fromLatin1(cells[0]),
                                     QString::fromLatin1(QByteArray::fromStdString(key).toHex(' ')),
                                     QString::fromLatin1(want.toHex(' ')))));
        ++checked;
    }
    QVERIFY(checked > 200);
}

void tst_JetCollationPairs::pairs_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("case ignored") << QByteArray("Xac") << QByteArray("xAC") << 0;
    QTest::newRow("case ignored, accented") << QByteArray("Ñu") << QByteArray("ñU") << 0;
    QTest::newRow("width ignored") << QByteArray("ＡＢ") << QByteArray("ab") << 0;
    QTest::newRow("shorter first") << QByteArray("X") << QByteArray("xa") << -1;
    QTest::newRow("trailing blanks left out") << QByteArray("Xac  ") << QByteArray("Xac") << 0;
    QTest::newRow("trailing blank before accent")
        << QByteArray("Aloe sessé ") << QByteArray("Aloe sessè") << -1;
    QTest::newRow("inner blank counts") << QByteArray("Xa c") << QByteArray("Xab") << -1;
    QTest::newRow("space < tab") << QByteArray("Xa b") << QByteArray("Xa\tb") << -1;
    QTest::newRow("control character weighted") << QByteArray("Xab")
                                                << QByteArray("Xa\x01"
                                                              "b")
                                                << -1;
    QTest::newRow("control after the accents") << QByteArray("Xa\x01"
                                                             "b")
                                               << QByteArray("Xáb") << -1;
    QTest::newRow("accent after the letters") << QByteArray("Ça") << QByteArray("Cb") << -1;
    QTest::newRow("accent decides a tie") << QByteArray("Ca") << QByteArray("Ça") << -1;
    QTest::newRow("acute < grave") << QByteArray("á") << QByteArray("à") << -1;
    QTest::newRow("diaeresis < caron") << QByteArray("Xäc") << QByteArray("Xǎc") << -1;
    QTest::newRow("caron < breve") << QByteArray("Xǎc") << QByteArray("Xăc") << -1;
    QTest::newRow("macron < tilde") << QByteArray("Xāc") << QByteArray("Xãc") << -1;
    QTest::newRow("ring < ogonek") << QByteArray("Xåc") << QByteArray("Xąc") << -1;
    QTest::newRow("ogonek < double acute") << QByteArray("Xǫc") << QByteArray("Xőc") << -1;
    QTest::newRow("combining mark = precomposed")
        << QByteArray("Xa\u0301c") << QByteArray("Xác") << 0;
    QTest::newRow("dotless i is an i") << QByteArray("Kırm.") << QByteArray("Kirn.") << -1;
    QTest::newRow("dotless i has an accent") << QByteArray("Kirm.") << QByteArray("Kırm.") << -1;
    QTest::newRow("ł is an l") << QByteArray("Łuk.") << QByteArray("Lul") << -1;
    QTest::newRow("ø is an o") << QByteArray("øa") << QByteArray("ob") << -1;
    QTest::newRow("ĸ is a k") << QByteArray("ĸa") << QByteArray("kb") << -1;
    QTest::newRow("ŉ is an n") << QByteArray("ŉa") << QByteArray("nb") << -1;
    QTest::newRow("ſ after s") << QByteArray("ſa") << QByteArray("sz") << 1;
    QTest::newRow("ſ before t") << QByteArray("ſz") << QByteArray("ta") << -1;
    QTest::newRow("þ is th") << QByteArray("þa") << QByteArray("tha") << 0;
    QTest::newRow("þ after t") << QByteArray("Carex Thunb.") << QByteArray("Carex Tiz") << -1;
    QTest::newRow("Þ as th, then its accent")
        << QByteArray("Carex Þórh.") << QByteArray("Carex Thunb.") << -1;
    QTest::newRow("ʼ is an accent") << QByteArray("Dʼarcya") << QByteArray("Darcyb") << -1;
    QTest::newRow("ʻ is an accent") << QByteArray("Dʻarcya") << QByteArray("Darcyb") << -1;
    QTest::newRow("apostrophe counts last") << QByteArray("Darcyb") << QByteArray("D'arcyc") << -1;
    QTest::newRow("apostrophe after plain") << QByteArray("Xac") << QByteArray("Xa'c") << -1;
    QTest::newRow("apostrophe < hyphen") << QByteArray("Xa'c") << QByteArray("Xa-c") << -1;
    QTest::newRow("hyphen < en dash") << QByteArray("Xa-c") << QByteArray("Xa–c") << -1;
    QTest::newRow("dash < accent") << QByteArray("Xa–c") << QByteArray("Xác") << -1;
    QTest::newRow("soft hyphen ignored") << QByteArray("Xa\u00ADd") << QByteArray("Xac") << 1;
    QTest::newRow("hyphen ignored")
        << QByteArray("Robinia pseudoacacia L.") << QByteArray("Robinia pseudo-acacia L.") << -1;
    QTest::newRow("space < ampersand") << QByteArray(" ") << QByteArray("&") << -1;
    QTest::newRow("parenthesis < full stop") << QByteArray("(") << QByteArray(".") << -1;
    QTest::newRow("full stop < times") << QByteArray(".") << QByteArray("×") << -1;
    QTest::newRow("symbol < digit") << QByteArray("×") << QByteArray("0") << -1;
    QTest::newRow("digit < letter") << QByteArray("9") << QByteArray("a") << -1;
    QTest::newRow("Æ is AE") << QByteArray("Æa") << QByteArray("aea") << 0;
    QTest::newRow("æ is one accent position") << QByteArray("Caéa") << QByteArray("Cæà") << -1;
    QTest::newRow("ß is ss") << QByteArray("ß") << QByteArray("SS") << 0;
    QTest::newRow("ŀ is an l") << QByteArray("ŀb") << QByteArray("lc") << -1;
    // Damaged UTF-8 where the texts part: read as U+FFFD, which has no weight.
    QTest::newRow("truncated pair, then whole") << QByteArray("Xa\xC3"
                                                              "a")
                                                << QByteArray("Xa\xC3\xA9") << -1;
    QTest::newRow("truncated triple, then whole") << QByteArray("Xa\xE2\x80"
                                                                "x")
                                                  << QByteArray("Xa\xE2\x80\x94") << 1;
    QTest::newRow("same beginning, blanks at the end")
        << QByteArray("Xa b  ") << QByteArray("Xa b") << 0;
    // Beyond U+FFFF: two code units, each a letter after every BMP letter.
    QTest::newRow("astral after letters")
        << QByteArray("Salvia alba L.") << QByteArray("Salvia 𠀋") << -1;
    QTest::newRow("astral after ideographs")
        << QByteArray("Salvia 丁") << QByteArray("Salvia 𠀋") << -1;
    QTest::newRow("astral counts") << QByteArray("Salvia 🌿a") << QByteArray("Salvia a") << 1;
    QTest::newRow("astral keeps the blank")
        << QByteArray("Salvia") << QByteArray("Salvia \xF0\x9F\x8C\xBF") << -1;
    QTest::newRow("astral by code")
        << QByteArray("Salvia \xF0\x9F\x8C\xB1") << QByteArray("Salvia \xF0\x9F\x8C\xBF") << -1;
    // U+4F800 and U+4FC00: lead surrogates whose second key byte is 00 and 01.
    QTest::newRow("lead surrogate byte 00 < 01")
        << QByteArray("Salvia \xF1\x8F\xA0\x80") << QByteArray("Salvia \xF1\x8F\xB0\x80") << -1;
    QTest::newRow("lead surrogate byte 00 after the letters' end")
        << QByteArray("Salvia") << QByteArray("Salvia\xF1\x8F\xA0\x80") << -1;
    // Blanks other than the space are letters of their own, after it.
    QTest::newRow("space < no-break space")
        << QByteArray("Abies zygia Hook.") << QByteArray("Abies\u00A0alba Mill.") << -1;
    QTest::newRow("no-break space < tab")
        << QByteArray("Abies\u00A0alba Mill.") << QByteArray("Abies\talba Mill.") << -1;
    QTest::newRow("space and a letter < no-break space")
        << QByteArray(" a") << QByteArray("\u00A0") << -1;
    QTest::newRow("no-break space < en quad")
        << QByteArray("Xa\u00A0b") << QByteArray("Xa\u2000b") << -1;
    QTest::newRow("tab < line feed") << QByteArray("Xa\tb") << QByteArray("Xa\nb") << -1;
    QTest::newRow("line feed < carriage return")
        << QByteArray("Xa\nb") << QByteArray("Xa\rb") << -1;
    QTest::newRow("zero width non-joiner < !")
        << QByteArray("Xa\u200Cb") << QByteArray("Xa!b") << -1;
    QTest::newRow("zero width joiner left out") << QByteArray("a\u200Db") << QByteArray("ab") << 0;
    // Quotes and accents standing alone are letters of their own.
    QTest::newRow("acute accent < left quote")
        << QByteArray("O´Neill") << QByteArray("O‘Hara") << -1;
    QTest::newRow("left quote < right quote")
        << QByteArray("O‘Hara") << QByteArray("O’Donell") << -1;
    QTest::newRow("right quote < prime") << QByteArray("O’Donell") << QByteArray("O′Brien") << -1;
    QTest::newRow("quote, then modifier apostrophe") << QByteArray("’ ") << QByteArray("ʼ’") << -1;
    QTest::newRow("modifier apostrophe at the start")
        << QByteArray("þy") << QByteArray("ʼþY") << -1;
    QTest::newRow("Æ before the accent of aë") << QByteArray("Æ’") << QByteArray("Aë’") << -1;
    QTest::newRow("Æþ before aëþ") << QByteArray("Æþ") << QByteArray("aëþ") << -1;
    // Ligatures as the letters they spell, with the accents they carry.
    QTest::newRow("Ǆ is Dž") << QByteArray("Ǆamić") << QByteArray("Džamić") << 0;
    QTest::newRow("ǽ apart from áe") << QByteArray("áe") << QByteArray("ǽ") << -1;
    QTest::newRow("ĳ is ij") << QByteArray("ĳa") << QByteArray("ija") << 0;
    QTest::newRow("ﬁ is fi") << QByteArray("ﬁa") << QByteArray("fia") << 0;
    // Decomposed marks.
    QTest::newRow("decomposed horn before ư") << QByteArray("u\u031B") << QByteArray("ư") << -1;
    QTest::newRow("marks on one letter add up")
        << QByteArray("a\u0301\u0300") << QByteArray("a\u0300\u0301") << 0;
    QTest::newRow("mark before any letter") << QByteArray("a'") << QByteArray("\u0301a'") << -1;
    // Other scripts.
    QTest::newRow("alef with hamza < alef") << QByteArray("أ") << QByteArray("ا") << -1;
    QTest::newRow("і < ї") << QByteArray("і") << QByteArray("ї") << -1;
    QTest::newRow("у < ў") << QByteArray("у") << QByteArray("ў") << -1;
    QTest::newRow("small kana first") << QByteArray("ぁ") << QByteArray("あ") << -1;
    QTest::newRow("hiragana = katakana") << QByteArray("あ") << QByteArray("ア") << 0;
    QTest::newRow("small kana, then unprintable") << QByteArray("ァ-") << QByteArray("ア") << -1;
}

// compare() and the sort keys agree, both ways round.
void tst_JetCollationPairs::pairs()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, order);
    const JetCollation &jet = JetCollation::general();
    QCOMPARE(sign(jet.compare(a.toStdString(), b.toStdString())), order);
    QCOMPARE(sign(jet.compare(b.toStdString(), a.toStdString())), -order);
    QCOMPARE(keyOrder(a, b), order);
}

// compare() decides most pairs by their letters alone, without keys: on
// random texts of letters, accents, marks, blanks, unprintables, kana,
// ligatures and characters beyond U+FFFF (lead surrogates whose letter
// bytes hold 00 and 01 among them), it gives the keys' order.
void tst_JetCollationPairs::compareAgreesWithKeys()
{
    const char *const pieces[] = {"a", "A", "b", "é", "\u0301", "\u031B", " ", "\u00A0", "\t", "'",
        "-", "\u00AD", "ǆ", "ǽ", "æ", "þ", "ß", "ぁ", "あ", "丁", "\u200D", "\xF0\xA0\x80\x8B",
        "\xF1\x8F\xA0\x80", "\xF1\x8F\xB0\x80", "\xF0\x9F\x8C\xBF", "\xFF"};
    std::mt19937 random(11);
    const JetCollation &jet = JetCollation::general();
    auto text = [&] {
        std::string t;
        const std::size_t n = random() % 6;
        for (std::size_t i = 0; i < n; ++i)
            t += pieces[random() % std::size(pieces)];
        return t;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string common = random() % 2 ? text() : std::string();
        const std::string a = common + text();
        const std::string b = common + text();
        std::string ka, kb;
        jet.appendSortKey(a, ka);
        jet.appendSortKey(b, kb);
        if (sign(jet.compare(a, b)) != sign(ka.compare(kb)))
            QFAIL(qPrintable(QStringLiteral("%1 and %2")
                                 .arg(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                     QString::fromUtf8(b.data(), qsizetype(b.size())))));
    }
}

// A key cut at n bytes is the whole key's first n bytes, and holds no 00
// byte (sortedOrder() pads prefixes with zeros).
void tst_JetCollationPairs::keyPrefixes()
{
    const JetCollation &jet = JetCollation::general();
    // The accents of "D̬̱̉b" add up to 256 and those of "ř̦̓ͅ" pass it;
    // U+4F800 and U+4FC00 write letter bytes 00 and 01.
    for (const char *text : {"", "a", "Quercus ilex subsp. rotundifolia (Lám.) O.Schwarz",
             "Xa\x01'b-c–dÆé", "\u0301a", "ß\u00AD", "ju5 D\u032C\u0309\u0331b",
             "\u3000ř\u0326\u0345\u0313i", "\xF1\x8F\xA0\x80\xF1\x8F\xB0\x80", "ァ-"}) {
        std::string whole;
        jet.appendSortKey(text, whole);
        QVERIFY2(whole.find('\0') == std::string::npos, text);
        for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(16),
                 whole.size(), whole.size() + 3}) {
            std::string cut = "pre";
            jet.appendSortKey(text, cut, n);
            QCOMPARE(cut, "pre" + whole.substr(0, n));
        }
    }
}

QTEST_GUILESS_MAIN(tst_JetCollationPairs)
#include "tst_jetcollationpairs.moc"
