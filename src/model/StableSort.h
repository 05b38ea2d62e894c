// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_STABLESORT_H
#define DOCMODEL_STABLESORT_H

#include <algorithm>
#include <cstddef>
#include <utility>

// The stable sort of a parent's children. std::stable_sort waits on memory at every comparison
// once the objects lie far apart: this merge sort is top down and eight ways, so a part that
// fits in the cache is sorted there completely before the merges above it stream over memory,
// and with eight runs merged at once a million objects are streamed over twice instead of six
// times. The merges ask fetch(object, stage) for each run's objects a few steps ahead of the
// comparisons: stage 0 some steps before stage 1. An inconsistent order leaves the entries a
// permutation of themselves.
namespace DocModel {

const int kSortWays = 8;
const std::ptrdiff_t kSortRun = 16;

// Merges the runs [heads[i], ends[i]) into out through a tree of losers: each entry costs one
// comparison per level of the tree. Of equal entries, the one from the earlier run comes first.
template<typename T, typename Less, typename Fetch>
void mergeRuns(T **heads[], T **const ends[], int ways, T **out, const Less &less,
               const Fetch &fetch)
{
    // Whether run a's head goes out before run b's; an exhausted run goes last.
    const auto beats = [&](int a, int b) {
        if (heads[b] == ends[b])
            return true;
        if (heads[a] == ends[a])
            return false;
        return a < b ? !less(*heads[b], *heads[a]) : less(*heads[a], *heads[b]);
    };
    // Nodes 1 .. ways - 1 of a binary tree whose leaves ways .. 2 * ways - 1 are the runs.
    int losers[kSortWays];
    int winners[2 * kSortWays];
    for (int run = 0; run < ways; ++run)
        winners[ways + run] = run;
    for (int node = ways - 1; node >= 1; --node) {
        const int a = winners[2 * node];
        const int b = winners[2 * node + 1];
        const bool aFirst = beats(a, b);
        winners[node] = aFirst ? a : b;
        losers[node] = aFirst ? b : a;
    }
    int winner = winners[1];
    const std::ptrdiff_t ahead = 32;
    while (heads[winner] != ends[winner]) {
        *out++ = *heads[winner]++;
        if (ends[winner] - heads[winner] > ahead) {
            fetch(heads[winner][ahead], 0);
            fetch(heads[winner][ahead / 2], 1);
        }
        for (int node = (ways + winner) / 2; node >= 1; node /= 2) {
            if (beats(losers[node], winner))
                std::swap(losers[node], winner);
        }
    }
}

// Sorts [first, last) stably; buffer has room for as many entries.
template<typename T, typename Less, typename Fetch>
void mergeSort(T **first, T **last, T **buffer, const Less &less, const Fetch &fetch)
{
    const std::ptrdiff_t count = last - first;
    if (count <= kSortRun) {
        for (T **next = first + 1; next < last; ++next) {
            T *const object = *next;
            T **hole = next;
            for (; hole > first && less(object, *(hole - 1)); --hole)
                *hole = *(hole - 1);
            *hole = object;
        }
        return;
    }
    const int ways = int(std::min<std::ptrdiff_t>(kSortWays, (count + kSortRun - 1) / kSortRun));
    std::ptrdiff_t bounds[kSortWays + 1];
    for (int i = 0; i <= ways; ++i)
        bounds[i] = count * i / ways;
    // Each part uses its own stretch of the buffer.
    for (int i = 0; i < ways; ++i)
        mergeSort(first + bounds[i], first + bounds[i + 1], buffer + bounds[i], less, fetch);
    bool ordered = true;
    for (int i = 1; i < ways && ordered; ++i)
        ordered = !less(first[bounds[i]], first[bounds[i] - 1]);
    if (ordered)
        return;
    std::copy(first, last, buffer);
    T **heads[kSortWays];
    T **ends[kSortWays];
    for (int i = 0; i < ways; ++i) {
        heads[i] = buffer + bounds[i];
        ends[i] = buffer + bounds[i + 1];
    }
    mergeRuns(heads, ends, ways, first, less, fetch);
}

} // namespace DocModel

#endif // DOCMODEL_STABLESORT_H
