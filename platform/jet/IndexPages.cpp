#include "IndexPages.h"

#include "TableRows.h"

#include "parallel/Parallel.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orv::jet {

namespace {

constexpr unsigned char kIntermediate = 0x03;
constexpr unsigned char kLeaf = 0x04;
constexpr std::size_t kMaskAt = 0x1b;
constexpr std::size_t kEntriesAt = 0x1e0;
constexpr std::size_t kTailAt = 0x14;
constexpr int kMaxDepth = 32;

std::uint32_t be24(const unsigned char *p)
{
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

std::uint32_t be32(const unsigned char *p)
{
    return std::uint32_t{p[0]} << 24 | be24(p + 1);
}

// What one index page holds: its kind, and its children (an intermediate
// page, the tail last) or its row pointers (a leaf), in order.
struct IndexPage {
    bool valid = false;
    bool leaf = false;
    std::vector<std::uint32_t> next;
};

IndexPage readIndexPage(
    const unsigned char *page, std::size_t pageSize, std::uint32_t definitionPage)
{
    IndexPage out;
    if ((page[0] != kIntermediate && page[0] != kLeaf) || le32(page + 4) != definitionPage)
        return out;
    out.leaf = page[0] == kLeaf;
    const std::size_t pointerAt = out.leaf ? 4 : 8; // back from the entry's end
    // Bit k of the mask marks an entry ending at kEntriesAt + k, up to the
    // page's end.
    const std::size_t bits = pageSize - kEntriesAt + 1;
    // Room for as many entries as the mask marks, and the tail.
    std::size_t marked = 1;
    for (std::size_t byte = 0; byte * 8 < bits; ++byte)
        marked += static_cast<std::size_t>(std::popcount(page[kMaskAt + byte]));
    out.next.reserve(marked);
    std::size_t start = kEntriesAt;
    for (std::size_t byte = 0; byte * 8 < bits; ++byte) {
        unsigned mask = page[kMaskAt + byte];
        while (mask) {
            const std::size_t bit = byte * 8 + static_cast<std::size_t>(std::countr_zero(mask));
            mask &= mask - 1;
            if (bit == 0 || bit >= bits)
                continue;
            const std::size_t end = kEntriesAt + bit;
            if (end - start < pointerAt)
                return out;
            const unsigned char *entry = page + end;
            out.next.push_back(out.leaf ? rowPointer(be24(entry - 4), entry[-1]) : be32(entry - 4));
            start = end;
        }
    }
    if (!out.leaf) {
        const std::uint32_t tail = le32(page + kTailAt);
        if (tail != 0)
            out.next.push_back(tail);
    }
    out.valid = true;
    return out;
}

} // namespace

std::vector<TextIndex> textIndexes(const Source &source, const TableLayout &layout)
{
    std::vector<TextIndex> found;
    if (source.geometry.version == kJet3)
        return found;
    try {
        const Handle handle(source);
        const LibmdbTable table(handle.get(), source.geometry, layout.name, layout.definitionPage);
        MdbTableDef *def = table.get();
        // What it returns varies between versions of libmdb; the indexes
        // read are in the definition either way.
        (void)mdb_read_indices(def);
        if (!def->indices || def->indices->len != def->num_idxs)
            return found;
        for (unsigned i = 0; i < def->indices->len; ++i) {
            const auto *index = static_cast<const MdbIndex *>(g_ptr_array_index(def->indices, i));
            // Type 2 is a foreign key's reference to an index of another table.
            if (index->index_type == 2 || index->num_keys != 1 || index->key_col_order[0] != MDB_ASC
                || index->key_col_num[0] < 1)
                continue;
            for (std::size_t c = 0; c < layout.columns.size(); ++c) {
                const ColumnLayout &col = layout.columns[c];
                if (col.number + 1 == static_cast<unsigned>(index->key_col_num[0])
                    && col.type == ColumnData::Type::Text && col.mdbType == MDB_TEXT)
                    found.push_back(TextIndex{c, index->first_pg});
            }
        }
    } catch (const std::exception &) {
        return {}; // no index is used; the rows were read all the same
    }
    return found;
}

bool readLeafPointers(const OpenSource &source, std::uint32_t root, std::uint32_t definitionPage,
    std::size_t maxEntries, unsigned threads, ReadCost &cost, std::vector<std::uint32_t> &out)
{
    out.clear();
    const Geometry &g = source.source().geometry;
    std::vector<bool> seen(g.pageCount, false);
    // The tree level by level, each level's pages read at once on several
    // threads: every page of a level must be of one kind, and no page may
    // come twice.
    std::vector<std::uint32_t> level{root};
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        for (const std::uint32_t p : level) {
            if (p == 0 || p >= g.pageCount || seen[p])
                return false;
            seen[p] = true;
        }
        std::vector<IndexPage> pages(level.size());
        constexpr std::size_t kPagesPerTask = 64;
        const std::size_t tasks = (level.size() + kPagesPerTask - 1) / kPagesPerTask;
        parallel::forEachTask(tasks, threads, [&](std::size_t t) {
            PageReader reader(source);
            PendingCost pending(cost);
            const std::size_t end = std::min(level.size(), (t + 1) * kPagesPerTask);
            // Pages that follow one another in the file read at once.
            for (std::size_t i = t * kPagesPerTask; i < end;) {
                std::uint32_t n = 1;
                while (i + n < end && n < PageReader::kRunPages && level[i + n] == level[i] + n)
                    ++n;
                const unsigned char *bytes = reader.run(level[i], n);
                for (std::uint32_t k = 0; k < n; ++k, ++i) {
                    pending.charge(g.pageSize);
                    pages[i] = readIndexPage(
                        bytes + std::size_t{k} * g.pageSize, g.pageSize, definitionPage);
                }
            }
            pending.flush();
        });
        std::size_t entries = 0;
        for (const IndexPage &page : pages) {
            if (!page.valid || page.leaf != pages.front().leaf)
                return false;
            entries += page.next.size();
        }
        if (entries > maxEntries && pages.front().leaf)
            return false;
        if (entries > g.pageCount && !pages.front().leaf)
            return false;
        std::vector<std::uint32_t> next;
        next.reserve(entries);
        for (const IndexPage &page : pages)
            next.insert(next.end(), page.next.begin(), page.next.end());
        if (pages.front().leaf) {
            out = std::move(next);
            return true;
        }
        level = std::move(next);
    }
    return false;
}

std::size_t livePointers(const Geometry &g, std::uint32_t definitionPage, std::uint32_t number,
    const unsigned char *page, std::uint32_t *out)
{
    // As RowDecoder::decodePage() reads the page, which checked its bounds.
    if (page[0] != MDB_PAGE_DATA || le32(page + 4) != definitionPage)
        return 0;
    std::size_t n = 0;
    const std::size_t rco = g.version == kJet3 ? 8 : 12;
    const unsigned rowCount = le16(page + rco);
    for (unsigned row = 0; row < rowCount; ++row) {
        const std::size_t slot = rco + 2 * static_cast<std::size_t>(row);
        const unsigned at = le16(page + slot + 2);
        const std::size_t start = at & rows::kOffsetMask;
        const std::size_t next = row == 0 ? g.pageSize : (le16(page + slot) & rows::kOffsetMask);
        if ((at & rows::kDeleted) || next <= start)
            continue;
        // A slot past 255 cannot be an index's: kept so, it matches none.
        out[n++] = row < 256 ? rowPointer(number, row) : 0;
    }
    return n;
}

} // namespace orv::jet
