// SPDX-License-Identifier: MIT
// Pastes the input as clipboard data into a small document with references, once as it comes and
// once as if it had been copied from that very document. Data that canPaste() refuses must leave
// the document byte-identical; data it takes must paste into a sound tree that undo takes back
// exactly and redo brings back exactly.

#include "fuzz_paste_target.h"

#include <QtCore/QMimeData>

#include <cstddef>
#include <cstdint>

namespace {

// Every pasted object is read, inserted and undone: a few kilobytes reach every record kind.
constexpr std::size_t kMaxInput = 4096;

// Where the source document's identity stands in data copied from a "TestDocument": after the
// layout version, the format name and the format version.
constexpr int kIdentityOffset = 12 + 4 + 2 * 12 + 12;
constexpr int kIdentitySize = 16;

void pasteInto(CTestDocument *document, const QByteArray &bytes)
{
    QMimeData data;
    data.setData(CDocumentBase::mimeType(), bytes);
    IModelObject *parent = document->child(0);
    const QByteArray before = snapshot(document);
    const bool accepted = document->canPaste(&data);
    const QList<IModelObject *> pasted = document->paste(&data, parent, parent->child(1));
    check(accepted == !pasted.isEmpty(), "canPaste() and paste() disagree");
    checkTree(document);
    if (!accepted) {
        check(snapshot(document) == before, "refused data changed the document");
        check(document->droppedReferences().isEmpty(), "refused data dropped references");
        return;
    }
    for (IModelObject *object : pasted)
        check(object->parentObject() == parent, "a pasted object stands elsewhere");
    const QByteArray after = snapshot(document);
    document->operationStack()->undo();
    checkTree(document);
    check(snapshot(document) == before, "undo left something of the paste");
    document->operationStack()->redo();
    checkTree(document);
    check(snapshot(document) == after, "redo did not bring the paste back");
    document->operationStack()->undo();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxInput)
        return -1;
    testFactory();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    CTestDocument *document = newPasteTarget();
    pasteInto(document, bytes);
    if (bytes.size() >= kIdentityOffset + kIdentitySize) {
        // The document's own identity, taken from a copy of its own.
        QMimeData *own = document->copy({document->child(0)});
        const QByteArray identity
            = own->data(CDocumentBase::mimeType()).mid(kIdentityOffset, kIdentitySize);
        delete own;
        QByteArray home = bytes;
        home.replace(kIdentityOffset, kIdentitySize, identity);
        pasteInto(document, home);
    }
    document->close();
    return 0;
}
