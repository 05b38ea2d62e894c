// SPDX-License-Identifier: MIT
#include "document/Checksum.h"

#include <array>
#include <cstring>

namespace {

// Computes a running checksum one byte at a time from a 256-entry table, or eight bytes at a time
// with the SSE4.2 instruction; both loops work on the inverted value, which the public functions
// convert on entry and exit.
std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i;
        // The subtraction gives an all-ones mask when the low bit is set, else zero, so the
        // constant is XORed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0x82f63b78u & (0u - (crc & 1u)));
        table[i] = crc;
    }
    return table;
}

quint32 software(quint32 crc, const uchar *data, qint64 size)
{
    static const std::array<quint32, 256> table = makeTable();
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DOCMODEL_CRC32C_SSE42 1

__attribute__((target("sse4.2"))) quint32 hardware(quint32 crc, const uchar *data, qint64 size)
{
    quint64 wide = crc;
    for (; size >= 8; data += 8, size -= 8) {
        quint64 word;
        // Copied because data may not be aligned for a quint64.
        std::memcpy(&word, data, sizeof word);
        wide = __builtin_ia32_crc32di(wide, word);
    }
    crc = quint32(wide);
    // The up to seven bytes left over: 13 bytes make one word and five single steps.
    for (; size > 0; ++data, --size)
        crc = __builtin_ia32_crc32qi(crc, *data);
    return crc;
}
#endif

} // namespace

quint32 DocModel::crc32c(quint32 crc, const char *data, qint64 size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    // Undoes the final inversion of the previous block, so blocks chain; 0 starts as 0xffffffff.
    crc = ~crc;
#ifdef DOCMODEL_CRC32C_SSE42
    static const bool sse42 = __builtin_cpu_supports("sse4.2");
    if (sse42)
        return ~hardware(crc, bytes, size);
#endif
    return ~software(crc, bytes, size);
}

quint32 DocModel::crc32cPortable(quint32 crc, const char *data, qint64 size)
{
    return ~software(~crc, reinterpret_cast<const uchar *>(data), size);
}
