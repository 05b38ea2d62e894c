// SPDX-License-Identifier: MIT
// The signals emitted on every edit cost a call into Qt's signal machinery each, heard or not.
// Their emitters skip them until they have had a receiver: connectNotify(), which every connect()
// and QSignalSpy goes through, marks them heard for good. A disconnect leaves the mark; the
// emission then costs what Qt's own does.
#ifndef DOCMODEL_HEARDSIGNALS_H
#define DOCMODEL_HEARDSIGNALS_H

#include <QtCore/QMetaMethod>

#include <initializer_list>
#include <utility>

namespace DocModel {

// The bits of an object's signals: those a document emits around each operation, and the rest.
constexpr quint8 kOperationSignals = 0x01;
constexpr quint8 kObjectSignals = quint8(~kOperationSignals);

// Whether any of the signals in which has had a receiver; heard holds one bit per signal.
template<typename Bits, typename Which>
inline bool heard(Bits heard, Which which)
{
    return (heard & which) != 0;
}

// Marks the bits of signal in heard, as map gives them (others for a signal not in map), and
// returns those marked for the first time.
template<typename Bits>
inline Bits hear(Bits &heard, const QMetaMethod &signal,
                 std::initializer_list<std::pair<QMetaMethod, Bits>> map, Bits others)
{
    Bits which = 0;
    bool mapped = false;
    for (const auto &entry : map) {
        if (entry.first == signal) {
            which = Bits(which | entry.second);
            mapped = true;
        }
    }
    if (!mapped)
        which = others;
    const Bits fresh = Bits(which & ~heard);
    heard = Bits(heard | which);
    return fresh;
}

} // namespace DocModel

#endif // DOCMODEL_HEARDSIGNALS_H
