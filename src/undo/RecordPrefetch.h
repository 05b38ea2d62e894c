// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_RECORDPREFETCH_H
#define DOCMODEL_RECORDPREFETCH_H

#include <QtCore/QStack>

class CUndoOperation;

namespace DocModel {

// An entry of many creations or deletions applies records that lie far apart in the heap once
// they no longer fit the cache, and each record leads to more such memory: its location's entry,
// the object, the data it reads back. Called before each record of pending (applied from the top)
// is applied, this asks for the records a few places below the top in stages, each stage for what
// the one before brought in. Records of other classes are asked for themselves only.
void prefetchRecordsAhead(const QStack<CUndoOperation *> &pending);

} // namespace DocModel

#endif // DOCMODEL_RECORDPREFETCH_H
