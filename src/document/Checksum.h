// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_CHECKSUM_H
#define DOCMODEL_CHECKSUM_H

#include <QtCore/QtGlobal>

namespace DocModel {

// CRC-32C (Castagnoli) of size bytes at data, continuing from crc (0 for the first block): the
// checksum of the journal's frames, which runs once per event. It finds every burst of up to 32
// flipped bits, and the processor's CRC instruction computes it where there is one.
quint32 crc32c(quint32 crc, const char *data, qint64 size);
// The same from a table, as crc32c() computes it without the instruction.
quint32 crc32cPortable(quint32 crc, const char *data, qint64 size);

} // namespace DocModel

#endif // DOCMODEL_CHECKSUM_H
