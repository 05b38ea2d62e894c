// SPDX-License-Identifier: MIT
// Runs the benchmarks, keeps what they report and prints the ratios the targets are about.

#include "BenchModel.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks under a QApplication and then prints tables that set their
// results against fixed limits. While they run, the reporter reduces each benchmark to one entry
// in results(), keyed by function name and arguments. Once they have finished, summary() looks
// those entries up by key, so a key written here has to match a registered name and its arguments
// exactly. An entry that is absent or was skipped gives a "not measured" note or a dash instead of
// a failure. A missed target shows only in the text: the exit code stays 0.
void releaseFileBenchmarks();
void journalSummary();

namespace {

// Console output as usual; every run is kept for the summary, the fastest repetition when the
// run was repeated.
class CCollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps the runs first and then passes them on, since the base class does the actual console
    // printing.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            keep(run);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static void keep(const Run &run)
    {
        // Only the function name and arguments form the key, as in "BM_TreeView/20". Settings such
        // as the iteration count or manual time stay out of it, so they can change without
        // touching the lookups in the summary.
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty())
            key += "/" + run.run_name.args;
        // A single run is kept as it is; of a repeated one the minimum wins, else the median.
        int rank = 0;
        // Repeated benchmarks also report aggregates such as the mean and standard deviation,
        // which are dropped here. With three repetitions the plain runs have rank 0, the median 1
        // and "min" 2, so "min" stays whatever order they arrive in.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "min")
                rank = 2;
            else if (run.aggregate_name == "median")
                rank = 1;
            else
                return;
        }
        Result &result = results()[key];
        // An equal rank replaces the entry, so among plain runs of one key the last one is kept.
        if (rank < result.rank)
            return;
        result.rank = rank;
        result.skipped = run.error_occurred;
        result.message = run.error_message;
        // The adjusted time is per iteration and in the run's own unit; dividing by the unit's
        // multiplier gives seconds. A run reported as 250 ms becomes 250 / 1e3 = 0.25, which makes
        // runs with different units comparable.
        result.seconds
            = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The entry may still hold the counters of a lower-ranked run, and a name missing from
        // this run would otherwise survive from that one.
        result.counters.clear();
        for (const auto &counter : run.counters)
            result.counters[counter.first] = counter.second.value;
    }
};

// Returns null both for a benchmark that did not run and for one that ended in an error, so
// callers need a single test.
const Result *usable(const std::string &key)
{
    const Result *result = findResult(key);
    return result && !result->skipped ? result : nullptr;
}

// The limit itself still counts as met. A ratio that is not a number fails the comparison and
// reads MISSED.
const char *verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "MISSED";
}

void compare(const char *what, const std::string &library, const std::string &peer,
             const char *peerName, double scale, const char *unit, double target)
{
    const Result *a = usable(library);
    const Result *b = usable(peer);
    if (!a || !b) {
        // Names the key that is lacking; when both are, only the library's is printed.
        std::printf("%-26s not measured (%s)\n", what, !a ? library.c_str() : peer.c_str());
        return;
    }
    // The ratio comes from plain seconds, so scale and unit affect only the printed columns. With
    // 2.8 us against 2 us it is 1.40, which meets a target of 1.5.
    const double ratio = a->seconds / b->seconds;
    std::printf("%-26s docmodel %9.3f %s   %-11s %9.3f %s   ratio %6.2f   target <= %.2g  %s\n",
                what, a->seconds * scale, unit, peerName, b->seconds * scale, unit, ratio, target,
                verdict(ratio, target));
}

// The same case with and without an item model following the document.
void compareWithModel(const char *what, const std::string &with, const std::string &without,
                      double scale, const char *unit, double target)
{
    const Result *a = usable(with);
    const Result *b = usable(without);
    if (!a || !b) {
        std::printf("%-26s not measured (%s)\n", what, !a ? with.c_str() : without.c_str());
        return;
    }
    // The run with the model is the numerator, so a target of 1.1 allows the attached model to add
    // a tenth to the time.
    const double ratio = a->seconds / b->seconds;
    std::printf("%-26s with model %9.3f %s   without %9.3f %s   ratio %6.2f   target <= %.2g  "
                "%s\n",
                what, a->seconds * scale, unit, b->seconds * scale, unit, ratio, target,
                verdict(ratio, target));
}

// The tree view cases at each size measured, library against peer, from the medians of the
// rounds.
void treeView()
{
    const Result *small = usable("BM_TreeView/20");
    const Result *large = usable("BM_TreeView/200");
    std::printf("\nA QTreeView over 20 and 200 layers of 1,000 shapes, expanded (medians; the "
                "fastest in brackets)\n");
    // Holds just the sizes that have a usable result, so a run filtered to one size still gets its
    // rows.
    std::vector<std::pair<const Result *, const char *>> sizes;
    if (small)
        sizes.emplace_back(small, "20,000");
    if (large)
        sizes.emplace_back(large, "200,000");
    if (sizes.empty()) {
        std::printf("not measured\n");
        return;
    }
    std::printf("%-20s %-12s %22s %22s %8s  %-6s %s\n", "case", "objects", "docmodel ms",
                "QStandardItemModel ms", "ratio", "target", "");
    // These names have to match kCases in bench_treeview.cpp, which builds its counter names from
    // them: at() throws when a counter is absent.
    for (const char *name :
         {"setModel_expandAll", "click_top", "click_middle", "click_bottom", "selectAll",
          "scrollToBottom", "rename", "rename_call", "insert", "sort", "sort_call"}) {
        const std::string key = name;
        // The rename's call alone shows where its time goes; the target is the whole rename's.
        const bool informative = key == "rename_call";
        for (const auto &size : sizes) {
            const Result *result = size.first;
            const double library = result->counters.at(key + "_ms");
            const double peer = result->counters.at(key + "_peer_ms");
            const std::string target = informative
                ? std::string()
                : "<= 1.0  " + std::string(verdict(library / peer, 1.0));
            std::printf("%-20s %-12s %10.3f (%9.3f) %10.3f (%9.3f) %8.2f  %s\n", name, size.second,
                        library, result->counters.at(key + "_min_ms"), peer,
                        result->counters.at(key + "_peer_min_ms"), library / peer, target.c_str());
        }
    }
    // The growth line below divides one size by the other and needs both.
    if (!small || !large)
        return;
    // The sorted layer has 1,000 shapes at both sizes, so this ratio shows how far the rest of the
    // tree slows the sort. From 2 ms to 2.6 ms is x1.30, within 1.5. The peer's growth is printed
    // for comparison and not judged.
    const double growth = large->counters.at("sort_call_ms") / small->counters.at("sort_call_ms");
    const double peerGrowth
        = large->counters.at("sort_call_peer_ms") / small->counters.at("sort_call_peer_ms");
    std::printf("sort call, 20,000 -> 200,000 objects: docmodel x%.2f, QStandardItemModel x%.2f   "
                "target <= 1.5  %s\n",
                growth, peerGrowth, verdict(growth, 1.5));
}

void memory()
{
    const Result *a = usable("BM_Open_docmodel");
    const Result *b = usable("BM_Open_floor");
    if (!a || !b) {
        std::printf("%-26s not measured\n", "memory after open");
        return;
    }
    for (const char *counter : {"rss_B_per_object", "heap_B_per_object"}) {
        // Both counters must be set by both open benchmarks, since at() throws on a missing name.
        const double library = a->counters.at(counter);
        const double plain = b->counters.at(counter);
        // The verdict is on the library's bytes alone, not on the ratio: 380 B against a plain 190
        // B prints a ratio of 2.00 and is met.
        std::printf("%-26s docmodel %7.0f B/object   plain QObject + QString name %7.0f "
                    "B/object   ratio %5.2f   target <= 400 B  %s\n",
                    counter, library, plain, library / plain, library <= 400 ? "met" : "MISSED");
    }
}

// The undo entry of removeAll() per object, beside the file records of the same objects.
void undoMemory()
{
    std::printf("\nUndo entry of removeAll() against the saved records of the same objects\n");
    for (const char *size : {"10000", "100000"}) {
        const std::string label = std::string("removeAll, n = ") + size;
        const Result *result = usable(std::string("BM_UndoEntryMemory/") + size);
        if (!result) {
            std::printf("%-26s not measured\n", label.c_str());
            continue;
        }
        const double entry = result->counters.at("entry_B_per_object");
        const double file = result->counters.at("file_B_per_object");
        // There is no target here; the ratio is the entry's bytes over the file's, so 150 B
        // against 100 B prints 1.50.
        std::printf("%-26s entry %7.1f B/object   file %7.1f B/object   overhead %7.1f "
                    "B/object   ratio %5.2f   (objects %.1f B/object)\n",
                    label.c_str(), entry, file, result->counters.at("overhead_B_per_object"),
                    entry / file, result->counters.at("objects_B_per_object"));
    }
}

// An empty phase means the run's own time; any other name is looked up among the counters, which
// must be in milliseconds, so 250 gives 0.25 s. The result is -1 when the run or the counter is
// missing, and the callers and formatters treat negative values as not measured.
double phaseSeconds(const Result *result, const std::string &phase)
{
    if (!result)
        return -1;
    if (phase.empty())
        return result->seconds;
    const auto it = result->counters.find(phase);
    return it == result->counters.end() ? -1 : it->second / 1e3;
}

// Takes seconds and prints milliseconds: 0.0123 becomes "12.3 ms", and a negative value a dash.
std::string formatSeconds(double seconds)
{
    char text[32];
    if (seconds < 0)
        return "-";
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

// A zero divisor gives a dash as well as a missing one, so there is no division by zero.
std::string formatRatio(double a, double b)
{
    char text[32];
    if (a < 0 || b <= 0)
        return "-";
    std::snprintf(text, sizeof text, "x%.1f", a / b);
    return text;
}

// One row per phase: the times at the three sizes, the growth for each tenfold step, and the
// verdict on the step from a hundred thousand to a million.
void scaling(const char *what, const std::string &function, const std::string &phase, double target)
{
    // Uses findResult() rather than usable(), because the message of a skipped million-object run
    // is printed at the end.
    const Result *small = findResult(function + "/10000");
    const Result *middle = findResult(function + "/100000");
    const Result *large = findResult(function + "/1000000");
    const auto ok = [](const Result *result) { return result && !result->skipped; };
    const double t4 = ok(small) ? phaseSeconds(small, phase) : -1;
    const double t5 = ok(middle) ? phaseSeconds(middle, phase) : -1;
    const double t6 = ok(large) ? phaseSeconds(large, phase) : -1;
    std::string status;
    // The step to a million decides whenever both its times exist: 100 ms to 1,100 ms is x11 and
    // meets a target of 12. The smaller step is judged only without the million, and a pass there
    // is reported as "1e6 not run", not as met.
    if (t6 >= 0 && t5 > 0) {
        status = verdict(t6 / t5, target);
    } else if (t5 > 0 && t4 > 0) {
        // The million was not run: the growth below it decides, and says so.
        status = t5 / t4 > target ? "MISSED (1e6 not run; growth below)" : "1e6 not run";
    } else {
        status = "not measured";
    }
    std::printf("%-34s %-9s %12s %12s %12s %8s %8s  <= %-3.0f %s\n", what,
                phase.empty() ? "total" : phase.c_str(), formatSeconds(t4).c_str(),
                formatSeconds(t5).c_str(), formatSeconds(t6).c_str(), formatRatio(t5, t4).c_str(),
                formatRatio(t6, t5).c_str(), target, status.c_str());
    // Printed with the total row only, so that the reason appears once and not under each phase. A
    // case that has no empty phase in its list does not show it.
    if (large && large->skipped && phase.empty())
        std::printf("%-34s %s\n", "", large->message.c_str());
}

// Compares two tenfold steps separately: the depth from 1e3 to 1e4 within 1e5 objects, then the
// objects from 1e5 to 1e6 at depth 1e4. The keys carry both arguments, objects first and depth
// second.
void chain()
{
    const std::string function = "BM_ScaleChainRename/";
    const Result *shallow = usable(function + "100000/1000");
    const Result *deep = usable(function + "100000/10000");
    const Result *large = usable(function + "1000000/10000");
    for (const char *phase : {"rename_ms", "undo_ms", "redo_ms"}) {
        const double s = phaseSeconds(shallow, phase);
        const double d = phaseSeconds(deep, phase);
        const double l = phaseSeconds(large, phase);
        // The conditions before each verdict are the ones formatRatio() uses, so a ratio shown as
        // a dash also gets a dash for its verdict.
        std::printf("%-34s %-9s depth 1e3 %s, 1e4 %s (%s, <= 12 %s); 1e4 deep in 1e6 objects %s "
                    "(%s, <= 12 %s)\n",
                    "rename at the bottom of a chain", phase, formatSeconds(s).c_str(),
                    formatSeconds(d).c_str(), formatRatio(d, s).c_str(),
                    s > 0 && d >= 0 ? verdict(d / s, 12) : "-", formatSeconds(l).c_str(),
                    formatRatio(l, d).c_str(), d > 0 && l >= 0 ? verdict(l / d, 12) : "-");
    }
}

// The rename with a model attached, per iteration, at each size.
void modelRename()
{
    const std::string function = "BM_ScaleModelRename/";
    const Result *small = usable(function + "10000");
    const Result *middle = usable(function + "100000");
    const Result *large = usable(function + "1000000");
    for (const char *phase : {"rename_us", "undo_us", "redo_us"}) {
        // Reads the counter directly instead of through phaseSeconds(), which would take these
        // microseconds for milliseconds.
        const auto value = [&](const Result *result) {
            if (!result)
                return -1.0;
            const auto it = result->counters.find(phase);
            return it == result->counters.end() ? -1.0 : it->second;
        };
        const double t4 = value(small), t5 = value(middle), t6 = value(large);
        // Only the step from 1e5 to 1e6 is judged. Unlike scaling(), this has no fallback to the
        // smaller step when the million is missing.
        std::printf("%-34s %-9s %9.2f us %9.2f us %9.2f us %8s %8s  <= 12  %s\n",
                    "rename of one of n, model", phase, t4, t5, t6, formatRatio(t5, t4).c_str(),
                    formatRatio(t6, t5).c_str(),
                    t6 >= 0 && t5 > 0 ? verdict(t6 / t5, 12) : "not measured");
    }
}

// Reads the collected results, so it has to run after all benchmarks have finished. The tables
// don't depend on each other, and each copes with a benchmark that was filtered out.
void summary()
{
    std::printf("\nTargets\n");
    compare("edit-undo-redo cycle", "BM_EditUndoRedo_docmodel", "BM_EditUndoRedo_QUndoStack",
            "QUndoStack", 1e6, "us", 1.5);
    compare("host field cycle", "BM_EditUndoRedo_hostField", "BM_EditUndoRedo_QUndoStackInt",
            "QUndoCommand", 1e6, "us", 1.5);
    // Both sides are the library's own here: the host field cycle may take at most 1.2 times as
    // long as the rename cycle.
    compare("host field / rename", "BM_EditUndoRedo_hostField", "BM_EditUndoRedo_docmodel",
            "rename", 1e6, "us", 1.2);
    compare("save 1,001,001 objects", "BM_Save_docmodel", "BM_Save_floor", "floor", 1e3, "ms", 1.3);
    compare("open 1,001,001 objects", "BM_Open_docmodel", "BM_Open_floor", "floor", 1e3, "ms", 1.4);
    compare("open with a percentage reporter", "BM_Open_progress", "BM_Open_docmodel", "plain", 1e3,
            "ms", 1.02);
    compare("save with a percentage reporter", "BM_Save_progress", "BM_Save_docmodel", "plain", 1e3,
            "ms", 1.02);
    memory();
    undoMemory();

    std::printf("\nScaling, recording on (n = 1e4, 1e5, 1e6; growth per tenfold n)\n");
    std::printf("%-34s %-9s %12s %12s %12s %8s %8s  %-6s %s\n", "case", "phase", "1e4", "1e5",
                "1e6", "1e5/1e4", "1e6/1e5", "target", "");
    // One benchmark function with the phases to print, a row for each; the empty string stands for
    // the total time. The target is the growth allowed for a tenfold n.
    struct Case
    {
        const char *what;
        const char *function;
        std::vector<const char *> phases;
        double target;
    };
    // Linear work grows x10 per step, so 12 leaves some room. Work of order n log n grows by 10 *
    // 6 / 5 = 12 from 1e5 to 1e6, and the sorting rows have 14. BM_ScaleSortClose is listed twice
    // because its two phases have different targets.
    const std::vector<Case> cases = {
        {"insert n children, one operation",
         "BM_ScaleInsert",
         {"", "op_ms", "undo_ms", "redo_ms"},
         12},
        {"removeAll of n children", "BM_ScaleRemoveAll", {"", "op_ms", "undo_ms", "redo_ms"}, 12},
        {"destroy object with n referrers",
         "BM_ScaleDestroyReferenced",
         {"", "op_ms", "undo_ms", "redo_ms"},
         12},
        {"removeAll of n referring one",
         "BM_ScaleRemoveAllShared",
         {"", "op_ms", "undo_ms", "redo_ms"},
         12},
        {"open n objects x 10 references", "BM_ScaleOpenReferences", {"open_ms"}, 12},
        {"sortChildren of n children", "BM_ScaleSortClose", {"sort_ms"}, 14},
        {"close() after sorting n children", "BM_ScaleSortClose", {"close_ms"}, 12},
        {"close(), insertion order (control)", "BM_ScaleClose", {"close_ms"}, 12},
        {"setIndex over n entries", "BM_ScaleSetIndex", {"down_ms", "up_ms"}, 12},
        {"10,000 pushes at memory limit", "BM_ScaleLimitPush", {"push_ms"}, 12},
        {"sortChildren, history of n", "BM_ScaleSortHistory", {"sort_ms"}, 14},
    };
    for (const Case &entry : cases) {
        for (const char *phase : entry.phases)
            scaling(entry.what, entry.function, phase, entry.target);
    }
    chain();

    std::printf("\nWith an item model attached\n");
    compareWithModel("edit-undo-redo cycle", "BM_EditUndoRedo_itemModel",
                     "BM_EditUndoRedo_docmodel", 1e6, "us", 1.5);
    compare("edit cycle, item model", "BM_EditUndoRedo_itemModel",
            "BM_EditUndoRedo_QStandardItemModel", "QStandardItemModel", 1e6, "us", 1.0);
    compareWithModel("open 1,001,001 objects", "BM_Open_itemModel", "BM_Open_docmodel", 1e3, "ms",
                     1.1);
    // The column header again, as scaling() and modelRename() print rows in the same layout as the
    // table further up.
    std::printf("%-34s %-9s %12s %12s %12s %8s %8s  %-6s %s\n", "case", "phase", "1e4", "1e5",
                "1e6", "1e5/1e4", "1e6/1e5", "target", "");
    for (const char *phase : {"", "op_ms", "undo_ms", "redo_ms"})
        scaling("removeAll of n children, model", "BM_ScaleModelRemoveAll", phase, 12);
    scaling("open 100 groups of n/100, model", "BM_ScaleModelOpen", "open_ms", 12);
    modelRename();
    std::printf("\nDeleting a layer of 1,000 of 200,000 objects in an expanded QTreeView\n");
    compare("delete + undo", "BM_ViewDeleteLayer_docmodel", "BM_ViewDeleteLayer_QStandardItemModel",
            "QStandardItemModel", 1e3, "ms", 1.5);
    treeView();
    journalSummary();
    std::fflush(stdout);
}

} // namespace

// Initialize() removes the benchmark flags it knows from argv, and anything left over ends the
// program with 1 before a benchmark starts. Qt's own command line options are refused too, so the
// platform is chosen through the environment variable.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The view benchmark's tree view needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testFactory();

    CCollectingReporter reporter;
    // The reporter receives each run as it completes, so results() is filled when this call
    // returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    releaseFileBenchmarks();
    summary();
    return 0;
}
