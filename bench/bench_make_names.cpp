// Writes a large name list for the benchmarks: a copy of a small Jet 4
// database (data/sample.mdb) whose Taxa holds N generated names
// and whose Relación links the synonyms among them to correct names, as
// the engine lays them out: data pages at the end of the file, page maps
// of bitmap pages, and the index on the names rebuilt over them, so that
// the program reads the names' order from the file as it does from a file
// the engine wrote.
//
// The names look like a checklist's: a genus, an epithet, one time in
// seven an infraspecific rank and epithet, and authors (abbreviated, in
// parentheses, "ex", "&", some with accents); about three in ten are
// synonyms. The same N and SEED give the same file.
//
// usage: bench_make_names TEMPLATE OUT N [SEED]
#include "../tests/CraftedDatabase.h"
#include "jet/JetCollation.h"
#include "jet/TableData.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

namespace {

using crafted::detail::kPage;
using crafted::detail::Table;

// Only an ASCII a to z is shifted. An empty string, or one that starts with another byte, comes
// back unchanged, so accented UTF-8 text is not cut.
std::string capitalized(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 32);
    return s;
}

// One engine makes every random choice: the pools built in the constructor, the names drawn from
// them, and the choices main makes through rng(). Adding, dropping or moving a draw therefore
// changes all that follows it for the same seed.
class Names {
public:
    explicit Names(std::uint64_t seed)
        : rng_(seed)
    {
        // The pools are filled once and next() only picks from them, so genera and epithets recur
        // across the list. Nothing removes duplicates within a pool.
        for (int i = 0; i < 4000; ++i) {
            std::string genus = word(2, 4);
            genus += pick({"a", "us", "um", "ia", "is", "ella"});
            genera_.push_back(capitalized(genus));
        }
        for (int i = 0; i < 30000; ++i) {
            std::string epithet = word(1, 3);
            epithet += pick({"us", "a", "um", "ii", "ensis", "oides", "ifolia", "iflora", "ata",
                "icola", "iana", "escens"});
            epithets_.push_back(epithet);
        }
        const std::vector<std::string> surnames{"L.", "Mill.", "Kunth", "Benth.", "Hook.f.",
            "Standl.", "Steyerm.", "Sessé", "Moc.", "Schltdl.", "Cham.", "DC.", "Willd.", "Rusby",
            "Cuatrec.", "Müll.Arg.", "Gómez-Pompa", "Rzed.", "Lundell", "Brandegee"};
        // The forms come from the index, not from chance: entry 4 is "(Moc.) Hook.f. ex " and a
        // made-up surname with a full stop. As 3, 5 and 11 share no factor, the forms also
        // combine; entry 37 has the parentheses, the "&" and the "ex" together.
        for (std::size_t i = 0; i < 600; ++i) {
            std::string a = surnames[i % surnames.size()];
            if (i % 3 == 1) {
                std::string first = "(";
                first += surnames[(i * 7) % surnames.size()];
                first += ") ";
                a.insert(0, first);
            }
            if (i % 5 == 2) {
                a += " & ";
                a += surnames[(i * 11) % surnames.size()];
            }
            if (i % 11 == 4) {
                a += " ex ";
                a += capitalized(word(2, 3));
                a += ".";
            }
            authors_.push_back(a);
        }
    }

    std::string next()
    {
        std::string name = genera_[genus_(rng_)] + " " + epithets_[epithet_(rng_)];
        // The first draw, one in seven, decides whether there is a rank at all; a second one gives
        // "subsp." three times in seven and "var." otherwise.
        if (rank_(rng_) == 0)
            name
                += std::string(rank_(rng_) < 3 ? " subsp. " : " var. ") + epithets_[epithet_(rng_)];
        return name + " " + authors_[author_(rng_)];
    }

    // Returned by reference, so that the caller's draws advance the same sequence as the names do.
    std::mt19937_64 &rng() { return rng_; }

private:
    // The options must not be empty, as the upper bound is their number less one.
    std::string pick(std::initializer_list<const char *> options)
    {
        std::uniform_int_distribution<std::size_t> d(0, options.size() - 1);
        return *(options.begin() + d(rng_));
    }
    // Joins between `from` and `to` syllables, both ends included. The count is drawn once, before
    // the syllables.
    std::string word(int from, int to)
    {
        static const char *syllables[] = {"ca", "la", "mi", "to", "ser", "pa", "ri", "no", "gu",
            "ba", "de", "fo", "ly", "chi", "xa", "qui", "tri", "phy", "cor", "an", "el", "os"};
        std::uniform_int_distribution<int> count(from, to);
        std::uniform_int_distribution<int> s(0, std::size(syllables) - 1);
        std::string w;
        for (int i = count(rng_); i > 0; --i)
            w += syllables[s(rng_)];
        return w;
    }

    std::mt19937_64 rng_;
    std::vector<std::string> genera_, epithets_, authors_;
    // The upper bounds are the last indexes of the pools, 4000, 30000 and 600 entries; they must
    // change along with the loops in the constructor.
    std::uniform_int_distribution<std::size_t> genus_{0, 3999};
    std::uniform_int_distribution<std::size_t> epithet_{0, 29999};
    std::uniform_int_distribution<std::size_t> author_{0, 599};
    std::uniform_int_distribution<int> rank_{0, 6};
};

// Copies the column layout that rowBytes needs out of the mdbtools definition, which is then
// freed. A table that is missing or unreadable ends the program here, so callers need not test the
// result.
Table tableOf(MdbHandle *mdb, const char *name)
{
    MdbTableDef *def = mdb_read_table_by_name(mdb, const_cast<char *>(name), MDB_TABLE);
    if (!def || !mdb_read_columns(def)) {
        std::fprintf(stderr, "no table %s in the template\n", name);
        std::exit(1);
    }
    Table t{static_cast<std::uint32_t>(def->entry->table_pg), static_cast<int>(def->num_cols),
        static_cast<int>(def->num_var_cols), {}};
    for (unsigned i = 0; i < def->num_cols; ++i) {
        const auto *c = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, i));
        // Keeps both ways of placing a column: the fixed offset serves fixed-width columns, the
        // variable column number the others.
        t.columns[c->name] = crafted::detail::Column{c->col_num, c->is_fixed != 0, c->fixed_offset,
            c->col_size, static_cast<int>(c->var_col_num), c->col_type};
    }
    mdb_free_tabledef(def);
    return t;
}

// Appends rows to data pages at the end of `out`, as many to a page as fit;
// keeps each row's pointer (page << 8 | slot) and each page used.
class PageWriter {
public:
    // Works on the caller's `out` by reference. From the first add() to finish() nothing else may
    // append to it, because the page's number is taken from the size of `out` when the page is
    // begun.
    PageWriter(QByteArray &out, std::uint32_t definition)
        : out_(out)
        , definition_(definition)
    {
    }
    // Rows fill the page from its end downwards while their offsets grow upwards from byte 14.
    // With 4096-byte pages, two rows of 100 bytes start at 3996 and 3896, with their offsets at
    // bytes 14 and 16.
    std::uint32_t add(const QByteArray &row)
    {
        // The new row needs its bytes and two more for its offset. The limit of 255 rows keeps the
        // slot within the pointer's low byte.
        if (!page_.isEmpty() && (low_ - row.size() < 14 + 2 * (count_ + 1) || count_ == 255))
            finish();
        if (page_.isEmpty()) {
            page_ = QByteArray(kPage, '\0');
            page_[0] = 1;
            page_[1] = 1;
            crafted::detail::put32(page_, 4, definition_);
            count_ = 0;
            low_ = kPage;
            // The page will land at the present end of `out`, which has to be a whole number of
            // pages for this number to be right.
            number_ = static_cast<std::uint32_t>(out_.size() / kPage) + pendingPages();
        }
        low_ -= static_cast<int>(row.size());
        page_.replace(low_, row.size(), row);
        crafted::detail::put16(page_, 14 + 2 * count_, static_cast<unsigned>(low_));
        // Page 300, slot 2 gives 300 * 256 + 2 = 76802; writeIndex takes the two parts apart
        // again.
        return number_ << 8 | static_cast<std::uint32_t>(count_++);
    }
    // Has to be called after the last row, or the page under way never reaches `out`. With no page
    // begun it does nothing.
    void finish()
    {
        if (page_.isEmpty())
            return;
        // The free space lies between the offsets and the lowest row: for the two rows of 100
        // bytes, 3896 - 14 - 4 = 3878.
        crafted::detail::put16(page_, 2, static_cast<unsigned>(low_ - 14 - 2 * count_));
        crafted::detail::put16(page_, 12, static_cast<unsigned>(count_));
        out_ += page_;
        // Numbers are added in rising order, and writeMap relies on the last being the largest.
        pages.push_back(number_);
        page_.clear();
    }
    std::vector<std::uint32_t> pages;

private:
    // A page is begun only after the one before it has gone into `out`, so there is none to count.
    std::uint32_t pendingPages() const { return 0; }
    QByteArray &out_;
    std::uint32_t definition_;
    // Empty means that no page is under way.
    QByteArray page_;
    int count_ = 0, low_ = kPage;
    std::uint32_t number_ = 0;
};

// Writes the table's page map as bitmap pages at the end of `out`, named
// by its map row (type 1), and its row count into its definition.
bool writeMap(
    QByteArray &out, const Table &t, const std::vector<std::uint32_t> &pages, std::size_t rows)
{
    // Only the pages given are marked in the new map, so rows the template already held in this
    // table drop out of it. On false the row count has already been changed in `out`; main then
    // stops without writing the file.
    const int tdef = static_cast<int>(t.definitionPage) * kPage;
    crafted::detail::put32(out, tdef + 16, static_cast<std::uint32_t>(rows));
    const int mapRow = static_cast<unsigned char>(out[tdef + 55]);
    const int mapPage = static_cast<int>(crafted::detail::get16(out, tdef + 56))
        | (static_cast<unsigned char>(out[tdef + 58]) << 16);
    const int mapAt = mapPage * kPage;
    // The mask drops the upper three bits of the stored offset, which are not part of the
    // position.
    const int start
        = static_cast<int>(crafted::detail::get16(out, mapAt + 14 + 2 * mapRow) & 0x1fff);
    // Rows lie from the page's end downwards, so a row ends where the one before it starts, and
    // row 0 at the end of the page.
    const int end = mapRow == 0
        ? kPage
        : static_cast<int>(crafted::detail::get16(out, mapAt + 14 + 2 * (mapRow - 1)) & 0x1fff);
    constexpr std::uint32_t perBitmap = (kPage - 4) * 8;
    const std::uint32_t last = pages.empty() ? 0 : pages.back();
    // The bitmaps count from page 0 of the file, not from the table's first page. With 4096-byte
    // pages each covers 32736 pages, so a last page of 40000 takes two, and the map row needs 1 +
    // 8 bytes.
    const std::size_t bitmaps = last / perBitmap + 1;
    if (end - start < static_cast<int>(1 + 4 * bitmaps))
        return false;
    QByteArray map(end - start, '\0');
    map[0] = 1;
    std::vector<QByteArray> bitmapPages(bitmaps, QByteArray(kPage, '\0'));
    for (QByteArray &b : bitmapPages) {
        b[0] = 5;
        b[1] = 1;
    }
    // Page 40001 falls in the second bitmap as bit 7265, which is bit 1 of byte 4 + 908.
    for (const std::uint32_t p : pages) {
        QByteArray &b = bitmapPages[p / perBitmap];
        const std::uint32_t bit = p % perBitmap;
        b[4 + bit / 8] = static_cast<char>(b[4 + bit / 8] | (1 << (bit % 8)));
    }
    for (std::size_t i = 0; i < bitmaps; ++i) {
        // The size is read before the bitmap is appended, which makes it that bitmap's own page
        // number.
        crafted::detail::put32(
            map, 1 + 4 * static_cast<int>(i), static_cast<std::uint32_t>(out.size() / kPage));
        out += bitmapPages[i];
    }
    // The new row is as long as the old one, so the other rows on the map page stay where they
    // are.
    out.replace(mapAt + start, map.size(), map);
    return true;
}

// The index on Taxa.Taxa over the rows' pointers in the names' order: leaf
// pages at the end of `out`, levels of intermediate pages over them, the
// top one written over the index's root page.
void writeIndex(QByteArray &out, std::uint32_t definition, std::uint32_t root,
    std::vector<std::uint32_t> entries)
{
    // Each pass writes one level. The entries are row pointers for the leaves, then the page
    // numbers of the level below. A million names take 1386 leaves, 4 pages over them and a root
    // with 4 children.
    bool leaf = true;
    for (;;) {
        const int size = leaf ? 5 : 9;
        // With 4096-byte pages this is 722 entries to a leaf and 400 children to an intermediate
        // page.
        const std::size_t perPage = (kPage - 0x1e0) / size - 1;
        std::vector<QByteArray> pages;
        for (std::size_t from = 0; from < entries.size(); from += perPage) {
            const std::size_t to = std::min(entries.size(), from + perPage);
            // An intermediate page's last child is its tail.
            const bool top = !leaf && entries.size() <= perPage;
            QByteArray page(kPage, '\0');
            page[0] = leaf ? 0x04 : 0x03;
            page[1] = 0x01;
            crafted::detail::put32(page, 4, definition);
            qsizetype at = 0x1e0;
            const std::size_t listed = leaf ? to : to - 1;
            for (std::size_t k = from; k < listed; ++k) {
                page[at] = 0x7f;
                const std::uint32_t e = entries[k];
                // The number is stored high byte first. In a leaf, pointer 76802 becomes the page
                // bytes 00 01 2C and then slot 02; an intermediate entry has its four-byte child
                // page at the end.
                const qsizetype p = leaf ? at + 1 : at + 5;
                const int bytes = leaf ? 3 : 4;
                const std::uint32_t v = leaf ? e >> 8 : e;
                for (int i = 0; i < bytes; ++i)
                    page[p + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xff);
                if (leaf)
                    page[at + 4] = static_cast<char>(e & 0xff);
                at += size;
                // The bit marks where an entry ends, counted from the first entry: in a leaf bits
                // 5, 10, 15 and so on.
                const qsizetype bit = at - 0x1e0;
                page[0x1b + bit / 8] = static_cast<char>(page[0x1b + bit / 8] | (1 << (bit % 8)));
            }
            if (!leaf)
                crafted::detail::put32(page, 0x14, entries[to - 1]);
            pages.push_back(page);
            // The root keeps its page number, so whatever refers to the index by that page still
            // finds it.
            if (top) {
                out.replace(qsizetype{root} * kPage, kPage, page);
                return;
            }
        }
        std::vector<std::uint32_t> next;
        for (const QByteArray &p : pages) {
            next.push_back(static_cast<std::uint32_t>(out.size() / kPage));
            out += p;
        }
        entries = std::move(next);
        leaf = false;
        // The leaf was appended before its number was known to be the only one, so its first copy
        // stays in the file, unused by the index.
        if (entries.size() == 1) { // one leaf: it becomes the root
            out.replace(
                qsizetype{root} * kPage, kPage, out.mid(qsizetype{entries[0]} * kPage, kPage));
            return;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUT N [SEED]\n", argv[0]);
        return 2;
    }
    const std::size_t n = std::strtoull(argv[3], nullptr, 10);
    Names names(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20240607);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // `out` is the copy that gets changed, while mdbtools reads the template from disk; the
    // layouts are taken before any page is added.
    QByteArray out = in.readAll();
    MdbHandle *mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE))
        return 1;
    const Table taxa = tableOf(mdb, "Taxa");
    const Table relacion = tableOf(mdb, "Relación");
    std::uint32_t root = 0;
    {
        MdbTableDef *def = mdb_read_table_by_name(mdb, const_cast<char *>("Taxa"), MDB_TABLE);
        mdb_read_columns(def);
        // mdbtools goes on from where reading the columns ended, so the columns have to be read
        // first.
        mdb_read_indices(def);
        for (unsigned i = 0; def->indices && i < def->indices->len; ++i) {
            const auto *x = static_cast<const MdbIndex *>(g_ptr_array_index(def->indices, i));
            // The loop does not stop at a match: if several indexes fit, the last one is used.
            // Root 0 stands for none found, as page 0 is the file's header.
            if (x->num_keys == 1 && x->key_col_num[0] == 2 && x->index_type != 2)
                root = x->first_pg;
        }
        mdb_free_tabledef(def);
    }
    mdb_close(mdb);
    if (root == 0)
        return 1;

    const std::vector<std::string> families{"Fagaceae", "Pinaceae", "Asteraceae", "Fabaceae",
        "Rubiaceae", "Orchidaceae", "Poaceae", "Lamiaceae", "Solanaceae", "Euphorbiaceae",
        "Malvaceae", "Cactaceae", "Bromeliaceae", "Piperaceae", "Melastomataceae"};
    // Holds the names in row order, in step with `pointers`, so that a position in one is the same
    // row in the other.
    orv::ColumnData column("Taxa", orv::ColumnData::Type::Text);
    std::vector<std::uint32_t> pointers;
    pointers.reserve(n);
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    PageWriter taxaPages(out, taxa.definitionPage);
    std::uniform_int_distribution<int> status(0, 9);
    QByteArray longValues; // none: the rows hold no memo
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = names.next();
        // The first row has no earlier one to link to, so it is always a correct name, and no
        // status is drawn for it.
        const bool synonym = i > 0 && status(names.rng()) < 3;
        crafted::Row row{{"ID", std::int64_t(i + 1)}, {"Taxa", name},
            {"Familia", families[i % families.size()]}, {"Estatus", std::int64_t(synonym ? 1 : 2)},
            {"Rango", std::string("Especie")}};
        // The target is drawn from IDs 1 to i, the rows before this one, whose own ID is i + 1. A
        // link thus never points to itself or to a later row.
        if (synonym)
            links.emplace_back(std::int64_t(i + 1),
                std::int64_t(std::uniform_int_distribution<std::size_t>(1, i)(names.rng())));
        pointers.push_back(taxaPages.add(crafted::detail::rowBytes(taxa, row, longValues)));
        column.appendText(name);
    }
    // Writes out the last page of Taxa before the first row of Relación, as both writers number
    // their pages by the size of `out`.
    taxaPages.finish();
    PageWriter relacionPages(out, relacion.definitionPage);
    for (const auto &[synonym, valid] : links)
        relacionPages.add(crafted::detail::rowBytes(
            relacion, {{"IDsinónimo", synonym}, {"IDválido", valid}}, longValues));
    relacionPages.finish();
    if (!writeMap(out, taxa, taxaPages.pages, n)
        || !writeMap(out, relacion, relacionPages.pages, links.size())) {
        std::fprintf(stderr, "the template's page maps have no room\n");
        return 1;
    }
    // The sort gives row positions, and the loop turns each into that row's pointer, which is what
    // the leaves store.
    std::vector<std::uint32_t> order = orv::JetCollation::general().sortedOrder(column);
    for (std::uint32_t &r : order)
        r = pointers[r];
    writeIndex(out, taxa.definitionPage, root, std::move(order));

    QFile file(QString::fromLocal8Bit(argv[2]));
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return 1;
    std::printf("names %zu\nsynonyms %zu\nbytes %lld\n", n, links.size(),
        static_cast<long long>(out.size()));
    return 0;
}
