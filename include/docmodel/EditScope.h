// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITSCOPE_H
#define DOCMODEL_EDITSCOPE_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QString>

class CDocumentBase;
class CModelOperation;
class CUndoOperation;
class IModelObject;

/// The operation of one edit, as the library's own edits and CValueEdit open it. It behaves as a
/// CModelOperation on the call stack but reuses operations the library keeps, so an edit makes
/// no QObject of its own; and it opens none where none would be seen: for an object in no
/// document, or nested in another operation while the stack records nothing. It lives on the
/// call stack and ends with its scope; the records pushed into it belong to its operation.
///
///     CEditScope edit(object);
///     if (edit.stackEnabled())
///         edit.push(new CMyUndo(...));
class DOCMODEL_EXPORT CEditScope
{
public:
    /// Begins the operation of an edit of object, or none where none would be seen.
    explicit CEditScope(IModelObject *object);
    /// Begins an operation in document bearing text, unbound when document is null: for a group
    /// of changes, and for undo and redo applying an entry.
    CEditScope(CDocumentBase *document, QString text);
    /// Ends the operation as CModelOperation's destructor does.
    ~CEditScope();

    /// Whether push() may be called: an operation is open and its stack records.
    bool stackEnabled() const;
    /// Whether the text of a record pushed now can ever show (see CModelOperation::textShown());
    /// asked only once stackEnabled().
    bool textShown() const;
    /// Takes ownership of record. Requires stackEnabled().
    void push(CUndoOperation *record);
    /// The document of the edit, or null.
    CDocumentBase *document() const { return m_document; }
    /// The open operation, or null when none was needed.
    CModelOperation *operation() const { return m_operation; }

    /// translated.arg(name), where translated is what tr() returned for source: the undo text of
    /// an edit. While no translation replaced a source that holds one "%1" and no other "%", the
    /// same text is made without the parse of the template that arg() runs on every edit.
    static QString editText(const QString &translated, const char *source, const QString &name);
    /// The same text for translate(source), where translate calls the tr() of the edit's class:
    /// what it returns for source is kept per thread until the application's language changes
    /// (QEvent::LanguageChange, which installing or removing a translator sends), so an edit
    /// costs no lookup of its translation. Without an application object, and on a thread other
    /// than the application's until an edit ran there, it calls translate on every edit.
    static QString editText(QString (*translate)(const char *), const char *source,
                            const QString &name);

private:
    Q_DISABLE_COPY(CEditScope)

    CDocumentBase *m_document;
    CModelOperation *m_operation;
};

#endif // DOCMODEL_EDITSCOPE_H
