// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_PREFETCH_H
#define DOCMODEL_PREFETCH_H

#include <docmodel/TrackedLocation.h>

#include <QtCore/QList>

#include <cstddef>
#include <type_traits>

// Passes over many objects that lie far apart in memory (after a sort, their order is no longer
// the order they were made in) wait for memory more than they work. These ask the processor for
// what such a pass reads a few steps before it reads it. Only memory the library owns is named.
namespace DocModel {

inline void prefetchLine(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// The line at address, which is about to be written.
inline void prefetchForWrite(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    Q_UNUSED(address);
#endif
}

// The entry a tracked location shares. The location holds nothing but the pointer to it, which
// is private: it is read at the location's own address.
inline void prefetchEntry(const CTrackedLocation &location)
{
    static_assert(sizeof(CTrackedLocation) == sizeof(void *)
                      && std::is_standard_layout_v<CTrackedLocation>,
                  "a tracked location is its entry's pointer");
    prefetchLine(*reinterpret_cast<const void *const *>(&location));
}

// How many steps ahead a pass over objects asks for the next ones.
const int kPrefetchAhead = 16;

// Every cache line of the size bytes at address.
inline void prefetchBlock(const void *address, std::size_t size)
{
    const char *const bytes = static_cast<const char *>(address);
    for (std::size_t offset = 0; offset < size; offset += 64)
        prefetchLine(bytes + offset);
    prefetchLine(bytes + size - 1);
}

// The whole object a few steps after position in list (of pointers): removing and deleting an
// object reads all of its members.
template<typename List>
void prefetchAhead(const List &list, int position)
{
    if (position + kPrefetchAhead < list.size()) {
        prefetchBlock(list.at(position + kPrefetchAhead),
                      sizeof(std::remove_pointer_t<typename List::value_type>));
    }
}

// The same, and nearer ahead, for an object whose own lines have come by then, what it points to:
// fetchParts(object).
template<typename List, typename FetchParts>
void prefetchAhead(const List &list, int position, const FetchParts &fetchParts)
{
    prefetchAhead(list, position);
    const int ahead = 8;
    if (position + ahead < list.size())
        fetchParts(list.at(position + ahead));
}

} // namespace DocModel

#endif // DOCMODEL_PREFETCH_H
