// What one query may cost, counted while it runs.
//
// Three things are counted: the values handed to SQLite (about one for
// every row that a query visits, since SQLite checks each row it is given),
// the bytes of text among them (which SQLite may copy into a sorter), and
// the work, in units of about one SQLite virtual machine instruction: the
// instructions themselves, and every comparison in the engine's name order
// and every sort key made, which happen inside the sorter where no
// instruction count sees them.
//
// The limits grow with the database, never with how its rows join. A query
// may visit each row of the database kValuesPerRow times over, hand SQLite
// the database's text once over, and do kWorkPerRow units of work for each
// row, plus fixed allowances for small files. A sound file's queries stay
// well within them: the names query visits each name once; a lookup visits
// the rows that link to one ID, at most every row of Relación, and sorts
// them. Rows that all join with each other (n rows of one ID give n^3 rows)
// reach the value limit after visiting a few times as many rows as the
// file holds, and their sort can hold no more than that: the query is
// stopped in a time and a memory in proportion to the file. The connection
// keeps SQLite's temporary data in memory, never in a file, so what one
// sort holds is capped by these limits: at most kBaseValues plus
// kValuesPerRow for each row of the file, and kBaseTextBytes more text than
// the file itself holds.
//
// The counters belong to the recordset whose step is running: each
// recordset keeps a Tally of its own and hands it to the meter for the
// length of each step (begin/end), so that two recordsets open on one
// connection are each charged for their own rows. Used from one thread at
// a time, like the connection.
#pragma once

#include "jet/TableData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class QueryMeter {
public:
    // Fixed allowances, for the smallest files.
    static constexpr std::uint64_t kBaseValues = 20'000;
    static constexpr std::uint64_t kBaseTextBytes = 16u << 20;
    static constexpr std::uint64_t kBaseWork = 1'000'000;
    // Allowances for every row the database holds.
    static constexpr std::uint64_t kValuesPerRow = 8;
    static constexpr std::uint64_t kWorkPerRow = 1024;

    // What one recordset has cost so far.
    struct Tally {
        std::uint64_t values = 0;
        std::uint64_t textBytes = 0;
        std::uint64_t work = 0;
    };

    struct Limits {
        std::uint64_t values;
        std::uint64_t textBytes;
        std::uint64_t work;
    };

    // The limits for a database of `tables`: the base allowances plus the
    // per-row ones for each of their rows, and the bytes of all their texts.
    // Null tables count as empty.
    explicit QueryMeter(const std::vector<std::shared_ptr<const TableData>> &tables);

    const Limits &limits() const { return limits_; }

    // Raises the limits by what `table`'s rows and texts allow: for a table
    // read after the meter was made.
    void addTable(const TableData &table);

    // Charges go to `tally` until end(); with no tally they are dropped
    // (work done outside a step, e.g. while a text is prepared).
    void begin(Tally *tally) { tally_ = tally; }
    void end() { tally_ = nullptr; }

    // Add to the running tally; true while it stays within every limit.
    bool chargeValue()
    {
        if (tally_)
            ++tally_->values;
        return !exhausted();
    }
    bool chargeWork(std::uint64_t units)
    {
        if (tally_)
            tally_->work += units;
        return !exhausted();
    }
    bool chargeText(std::uint64_t bytes)
    {
        if (tally_)
            tally_->textBytes += bytes;
        return !exhausted();
    }

    // True once the running tally has gone past a limit: the query is to be
    // stopped, and work whose result no longer matters may be skipped.
    bool exhausted() const
    {
        return tally_
            && (tally_->values > limits_.values || tally_->textBytes > limits_.textBytes
                || tally_->work > limits_.work);
    }

    // Counts the queries begun anew (Recordset::Open); caches that live for
    // one query compare it with what they saw last.
    std::uint64_t generation() const { return generation_; }
    void newQuery() { ++generation_; }

private:
    Limits limits_;
    Tally *tally_ = nullptr;
    std::uint64_t generation_ = 0;
};

} // namespace orv
