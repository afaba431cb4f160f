// What reading a file's tables may cost, all together, and the cost of one
// read charged against it as the read goes. Header-only.
#pragma once

#include "JetBytes.h"

#include <atomic>
#include <cstdint>

namespace orv::jet {

// What the tables of a file of n bytes may cost to read, all together:
// kBudgetBase + kBudgetPerByte * n bytes. Whole tables take about n bytes;
// only damage (one long value shared by thousands of rows, rows of
// hundreds of absent columns, page maps that name every page for every
// table) asks for more.
inline constexpr std::uint64_t kBudgetBase = 64u << 20;
inline constexpr std::uint64_t kBudgetPerByte = 16;
// What reading is charged, by what it really decodes and keeps: every page
// read (its size), every text byte (what its UTF-8 may take), and every
// row, kRowCost and for each of its cells the bytes that the column keeps
// for one value (cellCost() in TableRows.h: 2 for a Yes/No, byte or integer, 4 for a long
// integer or a text's offset, 8 for a real). A sound table takes about its
// size: a Yes/No column, one bit in the file, costs 2 bytes; only damage
// makes the cells of a row far larger than its bytes.
inline constexpr std::uint64_t kRowCost = 1;
// How much a reader charges at a time.
inline constexpr std::uint64_t kChargeStep = 1u << 20;

// The cost of one read, charged as it goes to what its file has spent. A
// charge that takes the file past its budget throws
// ComError(kUnspecifiedError), so that any file is read or refused in
// bounded time and memory. Safe to charge from several threads.
class ReadCost {
public:
    // Charges to `spent`, shared by the reads of one file, which may come
    // to `budget` in all; both must outlive the ReadCost.
    ReadCost(std::atomic<std::uint64_t> &spent, std::uint64_t budget)
        : spent_(spent)
        , budget_(budget)
    {
    }
    ReadCost(const ReadCost &) = delete;
    ReadCost &operator=(const ReadCost &) = delete;

    // Adds `n` to this read and to the file's spending; throws
    // ComError(kUnspecifiedError) once the file's spending passes its budget.
    void charge(std::uint64_t n)
    {
        total_ += n;
        if (spent_.fetch_add(n) + n > budget_)
            damaged("its tables would hold far more than a file of its size can");
    }
    // All that this read has charged.
    std::uint64_t total() const { return total_; }

private:
    std::atomic<std::uint64_t> &spent_;
    const std::uint64_t budget_;
    std::atomic<std::uint64_t> total_{0};
};

// Charges a ReadCost in steps of kChargeStep, so that a thread does not
// touch the shared counter for every value; what is left is charged by
// flush().
class PendingCost {
public:
    // Charges `cost`, which must outlive it.
    explicit PendingCost(ReadCost &cost)
        : cost_(cost)
    {
    }
    // Adds `n`; charges what is pending once it comes to kChargeStep, and
    // throws as ReadCost::charge() does.
    void charge(std::uint64_t n)
    {
        pending_ += n;
        if (pending_ >= kChargeStep)
            flush();
    }
    // Charges what is pending; throws as ReadCost::charge() does.
    void flush()
    {
        if (pending_)
            cost_.charge(pending_);
        pending_ = 0;
    }

private:
    ReadCost &cost_;
    std::uint64_t pending_ = 0;
};

} // namespace orv::jet
