#ifndef DOCMODEL_IPROGRESSBASE_H
#define DOCMODEL_IPROGRESSBASE_H

#include <docmodel/docmodel_export.h>

/// Progress of reading and writing: step(1) after each object record. The plain class reports
/// nothing; derive from it to show progress. The library never calls begin() or end().
///
/// The reporter stays the caller's: the library calls it only during the call it is given to and
/// never keeps it.
///
///     class CBar : public IProgressBase {
///         void step(int count) override { m_done += count; m_bar->setValue(m_done); }
///         ...
///     };
///     CBar bar(progressBar);
///     bar.begin(document->objectCount(true));  // the steps a save() reports
///     document->save(path, &bar);
///     bar.end(document->objectCount(true));
class DOCMODEL_EXPORT IProgressBase
{
public:
    IProgressBase() = default;
    virtual ~IProgressBase();

    /// For the host's own use before a long read or write; does nothing by default.
    virtual void begin(int total);
    /// Called with 1 after each object record written or read; does nothing by default.
    virtual void step(int count);
    /// For the host's own use after a long read or write; does nothing by default.
    virtual void end(int total);
};

#endif // DOCMODEL_IPROGRESSBASE_H
