/*
 * Checks a store that keeps sample tables under a hash of their contents, so that equal tables
 * share one entry. intern returns the key and get turns a key into a shared handle, while
 * internRetained returns both together. Entries stay until releaseUnreferenced drops those whose
 * table has no handle outside the store. Interning and reading are also run from two threads at
 * once.
 */
#include "transfer_function_editor/services/ContentStore.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using transfer_function_editor::ContentStore;

// Rises from offset in steps of 1 / n, so a different offset gives a table with different contents
// and therefore an entry of its own.
std::vector<double> ramp (size_t n, double offset = 0.0)
{
    std::vector<double> t (n);
    for (size_t i = 0; i < n; ++i)
        t[i] = static_cast<double> (i) / static_cast<double> (n) + offset;
    return t;
}

TEST (ContentStore, EqualTablesShareOneKeyAndOneEntry)
{
    ContentStore store;
    const auto table = ramp (16384);

    const auto a = store.intern (table);
    const auto first = store.get (a);
    const auto b = store.intern (ramp (16384));

    EXPECT_EQ (a, b);
    EXPECT_EQ (store.size(), 1u);
    EXPECT_EQ (store.get (b), first) << "an equal table must not be stored again";
    EXPECT_EQ (*first, table);
}

TEST (ContentStore, KeyIsXxh3OfTheRawSampleBytes)
{
    const auto table = ramp (100);
    // Hashing the bytes makes the key depend on bit patterns: 0.0 and -0.0 compare equal as
    // numbers but would give different keys.
    EXPECT_EQ (ContentStore::keyFor (table), XXH3_64bits (table.data(), table.size() * sizeof (double)));
}

TEST (ContentStore, TablesDifferingInOneSampleGetTwoEntries)
{
    ContentStore store;
    auto a = ramp (16384);
    auto b = a;
    // The sample is 0.5, where neighbouring doubles lie about 1e-16 apart, so adding 1e-12 really
    // changes its bytes.
    b[8192] += 1e-12;

    const auto keyA = store.intern (a);
    const auto keyB = store.intern (b);

    EXPECT_NE (keyA, keyB);
    EXPECT_EQ (store.size(), 2u);
    EXPECT_EQ (*store.get (keyA), a);
    EXPECT_EQ (*store.get (keyB), b);
}

TEST (ContentStore, EmptyTableIsStoredUnderKeyZero)
{
    ContentStore store;
    // Key 0 is a valid key with an entry behind it, so get must return an empty table here and not
    // the null handle of an unknown key.
    EXPECT_EQ (store.intern ({}), 0u);

    const auto stored = store.get (0);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->empty());
}

TEST (ContentStore, TableWithNaNKeepsItsKeyButIsStoredAgain)
{
    ContentStore store;
    auto table = ramp (64);
    table[10] = std::numeric_limits<double>::quiet_NaN();

    const auto key = store.intern (table);
    const auto first = store.get (key);
    EXPECT_EQ (store.intern (table), key);
    EXPECT_EQ (store.size(), 1u);
    EXPECT_NE (store.get (key), first) << "NaN never compares equal, so the copy is replaced";
    EXPECT_TRUE (std::isnan ((*first)[10])) << "a handle given out earlier stays valid";
}

TEST (ContentStore, UnknownKeyGivesAnEmptyHandle)
{
    ContentStore store;
    store.intern (ramp (8));
    EXPECT_EQ (store.get (0x1234567890abcdefULL), nullptr);
    EXPECT_EQ (store.size(), 1u);
}

TEST (ContentStore, ConcurrentInterningFromTwoThreadsIsSafe)
{
    ContentStore store;
    constexpr int distinctTables = 40;
    constexpr int rounds = 25;

    std::vector<std::vector<double>> tables;
    for (int i = 0; i < distinctTables; ++i)
        tables.push_back (ramp (2048, i));

    // Sized in advance and separate for each thread, so the workers write their keys without
    // sharing anything but the store and the read-only tables.
    std::vector<ContentStore::Key> keysA (distinctTables), keysB (distinctTables);

    const auto worker = [&] (std::vector<ContentStore::Key>& keys, bool reversed)
    {
        for (int round = 0; round < rounds; ++round)
            for (int j = 0; j < distinctTables; ++j)
            {
                // One thread runs forwards and the other backwards, so they meet on the same
                // tables at different moments. After the first round a worker finds its tables
                // already stored.
                const int i = reversed ? distinctTables - 1 - j : j;
                keys[static_cast<size_t> (i)] = store.intern (tables[static_cast<size_t> (i)]);
                const auto got = store.get (keys[static_cast<size_t> (i)]);
                ASSERT_NE (got, nullptr);
                ASSERT_EQ (got->size(), 2048u);
            }
    };

    // std::thread copies its arguments, so std::ref is needed for the keys to arrive in the
    // vectors compared below.
    std::thread a (worker, std::ref (keysA), false);
    std::thread b (worker, std::ref (keysB), true);
    a.join();
    b.join();

    EXPECT_EQ (keysA, keysB);
    EXPECT_EQ (store.size(), static_cast<size_t> (distinctTables));
    for (int i = 0; i < distinctTables; ++i)
        EXPECT_EQ (*store.get (keysA[static_cast<size_t> (i)]), tables[static_cast<size_t> (i)]);
}

} // namespace

namespace
{
TEST (ContentStore, ReleasingFreesOnlyTablesNobodyElseHolds)
{
    ContentStore store;
    // Three ways to leave a table in the store: with a handle from internRetained, with just a
    // key, and with a handle from get. The key alone does not keep its table, so the second one is
    // the single entry released first.
    const auto held = store.internRetained (ramp (64, 1.0));
    const auto dropped = store.intern (ramp (64, 2.0));
    auto gotten = store.get (store.intern (ramp (64, 3.0)));
    EXPECT_EQ (*held.table, ramp (64, 1.0));

    EXPECT_EQ (store.releaseUnreferenced(), 1u);
    EXPECT_EQ (store.size(), 2u);
    EXPECT_EQ (store.get (dropped), nullptr);
    EXPECT_EQ (store.get (held.key), held.table);

    // Dropping the last outside handle frees nothing by itself; the entry goes at the next
    // releaseUnreferenced.
    gotten.reset();
    EXPECT_EQ (store.releaseUnreferenced(), 1u);
    EXPECT_EQ (store.size(), 1u);

    // Interning equal content again hands out the very table still held.
    EXPECT_EQ (store.internRetained (ramp (64, 1.0)).table, held.table);
}
} // namespace
