#ifndef DOCMODEL_TREELIMITS_H
#define DOCMODEL_TREELIMITS_H

namespace DocModel {

// The deepest tree a file may hold: objects at most this many levels below the document. Reading
// nests one call per level, so the bound keeps hostile files from exhausting the call stack.
constexpr int kMaxTreeDepth = 10000;
// read() nesting that this allows: the document's own record plus one per level.
constexpr int kMaxReadNesting = kMaxTreeDepth + 1;

} // namespace DocModel

#endif // DOCMODEL_TREELIMITS_H
