// SPDX-License-Identifier: MIT
// The process tst_journal kills: a seeded edit run on a document with a journal in the directory
// it is given, each step announced on stdout before it starts ("begin N") and after it finished
// ("end N"), a pause between steps so that kills land all over the run. It says "ready" and waits
// for a byte on stdin before the first step, so that the test starts several at once and runs
// them one by one; it waits on stdin again once done, and quits when stdin closes, so it never
// outlives the test.

#include "JournalEdits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

void say(const char *what, int step)
{
    char line[32];
    const int size = std::snprintf(line, sizeof line, "%s %d\n", what, step);
    // Unbuffered: what was said before the kill is what the test reads.
    if (::write(STDOUT_FILENO, line, size_t(size)) != size)
        ::_exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5)
        return 2;
    const QDir dir(arguments.at(1));
    const quint32 seed = arguments.at(2).toUInt();
    const int steps = arguments.at(3).toInt();
    const int pause = arguments.at(4).toInt();

    CTestDocument *document = newJournalDocument();
    if (!document->setJournalPath(dir.filePath(QStringLiteral("doc.journal"))))
        return 4;
    say("ready", 0);
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) != 1)
        return 5;
    QRandomGenerator random(seed);
    for (int step = 0; step < steps; ++step) {
        ::usleep(useconds_t(pause));
        say("begin", step);
        journalEditStep(document, random, step, steps / 2,
                        dir.filePath(QStringLiteral("doc.test")));
        say("end", step);
    }
    say("done", steps);
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    document->close();
    return 0;
}
