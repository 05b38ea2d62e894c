// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITPATH_H
#define DOCMODEL_EDITPATH_H

// The code that every recorded edit, undo and redo runs through, kept together in a section of
// its own. An edit that comes after other work, as a user's rename under a view does, finds that
// code gone from the caches; fetched one line after the other as the edit reaches it, it would
// cost the edit most of its time. The scope of an edit asks for the whole section at once when
// the last edit lies far back (warmEditPath() in EditScope.cpp).
#if defined(__GNUC__) && defined(__ELF__) && (defined(__x86_64__) || defined(__i386__))
#define DOCMODEL_HAS_EDIT_PATH 1
#define DOCMODEL_EDIT_PATH __attribute__((section("docmodel_edit_path")))
#else
#define DOCMODEL_HAS_EDIT_PATH 0
#define DOCMODEL_EDIT_PATH
#endif

#endif // DOCMODEL_EDITPATH_H
