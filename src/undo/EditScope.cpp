// SPDX-License-Identifier: MIT
#include <docmodel/EditScope.h>

#include "undo/EditText.h"
#include "undo/ModelOperationPool.h"
#include "undo/ModelOperationPrivate.h"
#include "undo/ModelOperationStackPrivate.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QThread>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Counts the application's changes of language: what tr() gave before one is stale after it.
// Zero stands for no watch, which caches nothing.
std::atomic<quint64> s_language {1};
std::atomic<QCoreApplication *> s_watched {nullptr};

// Hears the application's QEvent::LanguageChange, which installTranslator() and
// removeTranslator() send before they return. No child of the application, which a host may
// list: a post routine deletes it as the application goes.
class CLanguageWatch final : public QObject
{
public:
    explicit CLanguageWatch(QCoreApplication *application)
    {
        application->installEventFilter(this);
        s_language.fetch_add(1);
        s_watched.store(application);
    }
    ~CLanguageWatch() override
    {
        s_watched.store(nullptr);
        s_language.fetch_add(1);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            s_language.fetch_add(1);
        return QObject::eventFilter(watched, event);
    }
};

// Made and deleted on the application's thread only.
CLanguageWatch *s_watch = nullptr;

void dropWatch()
{
    delete s_watch;
    s_watch = nullptr;
}

// The language the cached texts of this thread must have been made in, or 0 for none. The watch
// is installed on the application's thread, as its filters must be.
quint64 currentLanguage()
{
    // The watch goes with its application (a post routine, which runs before instance() is
    // null): while there is one, it watches the application of now, and an edit reads no line of
    // Qt's for it.
    if (s_watched.load())
        return s_language.load();
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return 0;
    dropWatch();
    s_watch = new CLanguageWatch(application);
    qAddPostRoutine(&dropWatch);
    return s_language.load();
}

// The index of the lone "%1" of a translated template, or -1 when it has anything else that
// arg() reads (another "%", "%L1", "%12", no marker at all): arg() then fills it.
qsizetype lonePlaceMarker(const QString &translated)
{
    const qsizetype at = translated.indexOf(QLatin1Char('%'));
    if (at < 0 || at + 1 >= translated.size() || translated.at(at + 1) != QLatin1Char('1'))
        return -1;
    if (at + 2 < translated.size() && translated.at(at + 2).digitValue() != -1)
        return -1;
    return translated.indexOf(QLatin1Char('%'), at + 1) < 0 ? at : -1;
}

// What tr() gave for the templates of one thread's edits, in the language current then.
struct CTranslatedTemplates
{
    struct Template
    {
        QString (*translate)(const char *);
        const char *source;
        QString translated;
        qsizetype marker;
    };

    quint64 language = 0;
    std::vector<Template> templates;
};

// A few dozen templates at most exist; a host making more of them only goes uncached.
const std::size_t kKeptTemplates = 64;

thread_local CTranslatedTemplates t_templates;

QString filled(const QString &translated, qsizetype marker, const QString &name)
{
    return marker >= 0 ? DocModel::fillEditText(translated, marker, name) : translated.arg(name);
}

} // namespace

CEditScope::CEditScope(IModelObject *object)
    : m_document(object->document())
    , m_operation(CModelOperationPool::needed(m_document)
                      ? CModelOperationPool::begin(m_document, QString())
                      : nullptr)
{ }

CEditScope::CEditScope(CDocumentBase *document, QString text)
    : m_document(document)
    , m_operation(CModelOperationPool::begin(document, std::move(text)))
{ }

CEditScope::~CEditScope()
{
    if (m_operation)
        CModelOperationPool::end(m_operation);
}

bool CEditScope::stackEnabled() const
{
    if (!m_operation)
        return false;
    const CModelOperationStack *stack = CModelOperation::Private::get(m_operation)->m_stack;
    return stack && CModelOperationStack::Private::get(stack)->m_enabled;
}

bool CEditScope::textShown() const
{
    Q_ASSERT(m_operation && m_operation->stack());
    return CModelOperationPool::textShown(CModelOperation::Private::get(m_operation)->m_stack,
                                          m_operation);
}

void CEditScope::push(CUndoOperation *record)
{
    Q_ASSERT(m_operation);
    m_operation->push(record);
}

QString CEditScope::editText(const QString &translated, const char *source, const QString &name)
{
    const char *const mark = std::strchr(source, '%');
    if (!mark || mark[1] != '1' || (mark[2] >= '0' && mark[2] <= '9') || std::strchr(mark + 1, '%')
        || translated != QLatin1String(source))
        return translated.arg(name);
    // The source is Latin-1 and equals translated: "%1" stands at the same index in both.
    return DocModel::fillEditText(translated, qsizetype(mark - source), name);
}

QString CEditScope::editText(QString (*translate)(const char *), const char *source,
                             const QString &name)
{
    const quint64 language = currentLanguage();
    if (language == 0)
        return editText(translate(source), source, name);
    CTranslatedTemplates &cache = t_templates;
    if (cache.language != language) {
        cache.templates.clear();
        cache.language = language;
    }
    for (const CTranslatedTemplates::Template &kept : cache.templates) {
        if (kept.source == source && kept.translate == translate)
            return filled(kept.translated, kept.marker, name);
    }
    const QString translated = translate(source);
    const qsizetype marker = lonePlaceMarker(translated);
    if (cache.templates.size() < kKeptTemplates)
        cache.templates.push_back({translate, source, translated, marker});
    return filled(translated, marker, name);
}
