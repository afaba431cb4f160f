// The collation JET: texts compared in the engine's order, through sort
// keys kept for the query that runs.
#include "SqlTables.h"

#include "jet/ComError.h"
#include "jet/JetCollation.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orv::SqlTables {

namespace {

// The collation's state: the meter it charges, and the sort keys of the
// texts compared in the current query.
class Collator {
public:
    explicit Collator(std::shared_ptr<QueryMeter> meter)
        : meter_(std::move(meter))
    {
    }

    int compare(std::string_view a, std::string_view b)
    {
        QueryMeter &meter = *meter_;
        // Equal bytes are equal texts: no key needed (a sorter of one
        // repeated name compares nothing else).
        if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) {
            meter.chargeWork(1 + a.size() / 64);
            return 0;
        }
        if (!meter.chargeWork(4 + (a.size() + b.size()) / 32))
            return byteOrder(a, b); // the query is being stopped
        if (generation_ != meter.generation() || bytes_ > kKeyCacheBytes) {
            keys_.clear();
            bytes_ = 0;
            generation_ = meter.generation();
        }
        const std::string &ka = keyOf(a);
        const std::string &kb = keyOf(b);
        const int n = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
        if (n != 0)
            return n < 0 ? -1 : 1;
        return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
    }

    static int byteOrder(std::string_view a, std::string_view b)
    {
        const int n = a.compare(b);
        return n < 0 ? -1 : n > 0 ? 1 : 0;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>()(s);
        }
    };

    const std::string &keyOf(std::string_view text)
    {
        if (auto it = keys_.find(text); it != keys_.end())
            return it->second;
        std::string key;
        JetCollation::general().appendSortKey(text, key);
        meter_->chargeWork(16 + text.size());
        bytes_ += text.size() + key.size() + 64;
        return keys_.emplace(std::string(text), std::move(key)).first->second;
    }

    std::shared_ptr<QueryMeter> meter_;
    std::uint64_t generation_ = 0;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

int compareJet(void *collator, int na, const void *a, int nb, const void *b)
{
    const std::string_view x(static_cast<const char *>(a), static_cast<std::size_t>(na));
    const std::string_view y(static_cast<const char *>(b), static_cast<std::size_t>(nb));
    try {
        return static_cast<Collator *>(collator)->compare(x, y);
    } catch (...) {
        // A comparison cannot fail in SQLite; fall back to the byte order.
        return Collator::byteOrder(x, y);
    }
}

} // namespace

void registerCollation(sqlite3 *db, std::shared_ptr<QueryMeter> meter)
{
    auto collator = std::make_unique<Collator>(std::move(meter));
    const int rc = sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, collator.get(),
        compareJet, [](void *p) { delete static_cast<Collator *>(p); });
    if (rc == SQLITE_OK)
        static_cast<void>(collator.release()); // SQLite's now
    if (rc != SQLITE_OK)
        throw ComError(hr::kUnspecifiedError,
            std::string("cannot register the JET collation: ") + sqlite3_errmsg(db));
}

} // namespace orv::SqlTables
