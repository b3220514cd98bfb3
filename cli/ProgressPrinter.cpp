/*
 * Renders transfer progress and messages to standard output in four modes. Terminal redraws one
 * line in place, Plain prints a "progress:" line at most every two seconds, Json writes one
 * compact object per line, and Quiet prints only lines marked essential. Every write holds mutex_
 * and tracks drawn_, so a line written while a progress line is drawn first erases it with a
 * carriage return and clear-to-end-of-line. describe fits the human progress text into a column
 * budget, and progressObject builds its JSON counterpart, which finish reuses for the closing
 * "done" event.
 */
#include "ProgressPrinter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <json/writer.h>

#include "ErrorCodes.h"
#include "common/HumanFormat.h"

using Clock = std::chrono::steady_clock;

namespace {

// Columns of the terminal on standard output; 80 when the ioctl fails (for example output piped to
// a file) or reports 10 columns or fewer.
int terminalWidth()
{
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10)
        return ws.ws_col;
    return 80;
}

int percent(const TransferMonitor::Snapshot& s) { return s.totals.percent(); }

}  // namespace

ProgressPrinter::ProgressPrinter(CliContext::Output output) : output_(output) {}

// Output is one line with no indentation, UTF-8 written as is, and doubles cut to 3 decimals, so a
// duration of 1.23456 seconds appears as 1.235.
std::string ProgressPrinter::compact(const Json::Value& object)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    builder["precision"] = 3;
    builder["precisionType"] = "decimal";
    return Json::writeString(builder, object);
}

void ProgressPrinter::write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The flush is needed because a redrawn terminal line has no newline, and a program reading
    // JSON from a pipe would otherwise wait for the buffer to fill.
    std::fflush(stdout);
}

void ProgressPrinter::clearLine()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // drawn_ is only ever set by a Terminal redraw, so in other modes nothing is written and piped
    // output gets no stray escape codes.
    if (drawn_) {
        write("\r\033[K");
        drawn_ = false;
    }
}

int ProgressPrinter::fail(const std::string& reason, int code)
{
    clearLine();
    // The reason goes to standard error in every mode, including Json and Quiet; exit code 130 is
    // reported as "cancelled", any other code as "error".
    std::fprintf(stderr, "trovanti-cli: %s\n", reason.c_str());
    if (json()) {
        Json::Value v(Json::objectValue);
        v["event"] = code == 130 ? "cancelled" : "error";
        v["code"] = ErrorCodes::codeFor(reason);
        v["reason"] = reason;
        event(v);
    }
    return code;
}

void ProgressPrinter::line(const std::string& text, bool essential)
{
    // Json mode drops every human line; Quiet mode keeps only the essential ones.
    if (output_ == CliContext::Output::Json || (output_ == CliContext::Output::Quiet && !essential))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A drawn progress line is erased first so the text starts in column 0. After the newline the
    // bar is gone, and the next progress call draws it again below.
    write((drawn_ ? "\r\033[K" : "") + text + "\n");
    drawn_ = false;
}

void ProgressPrinter::event(const Json::Value& object)
{
    if (output_ != CliContext::Output::Json)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Holding the lock keeps events from two threads whole, one per line.
    write(compact(object) + "\n");
}

std::string ProgressPrinter::describe(const TransferMonitor::Snapshot& s, int width, bool withBar)
{
    // Fields in the order shown; each has a rank, and a narrow terminal drops the highest ranks
    // first. The bar takes what is left and goes when fewer than kMinBar columns remain.
    struct Field {
        std::string text;
        int rank;
    };
    constexpr int kMinBar = 10;
    char head[8];
    std::snprintf(head, sizeof(head), "%3d%%", percent(s));
    // Higher ranks go first: route, then file count, then bytes, then rate, so the ETA stays
    // longest. Rate disappears at 0, ETA when it is unknown or all bytes are done.
    std::vector<Field> fields = {
        {HumanFormat::bytes(s.doneBytes) + " / " + HumanFormat::bytes(s.totalBytes), 3},
        {std::to_string(s.filesDone) + "/" + std::to_string(s.files) + " files", 4},
        {s.rate > 0 ? HumanFormat::rate(s.rate) : std::string(), 2},
        {s.eta >= 0 && s.doneBytes < s.totalBytes ? "ETA " + HumanFormat::duration(s.eta) : std::string(), 1},
        {s.route, 5},
    };
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](const Field& f) { return f.text.empty(); }),
                 fields.end());
    auto fixedWidth = [&] {
        size_t n = std::strlen(head);
        for (const auto& f : fields)
            n += 2 + f.text.size();
        return static_cast<int>(n);
    };
    auto dropLeastImportant = [&] {
        auto worst = std::max_element(fields.begin(), fields.end(),
                                      [](const Field& a, const Field& b) { return a.rank < b.rank; });
        fields.erase(worst);
    };
    // A bar needs its brackets and a blank besides kMinBar.
    while (withBar && fixedWidth() + kMinBar + 3 > width && fields.size() > 1)
        dropLeastImportant();
    bool bar = withBar && fixedWidth() + kMinBar + 3 <= width;
    while (!bar && !fields.empty() && fixedWidth() > width)
        dropLeastImportant();
    std::string text = head;
    if (bar) {
        // The 3 columns are " [" and "]". For example, width 79 with a 4-column head and 40
        // columns of fields gives 32 cells; at 25% of the bytes, full is 8, drawn as eight '='
        // then '>'.
        const int cells = width - fixedWidth() - 3;
        // A zero-byte total is either complete or empty, which avoids a division by zero.
        const int full =
            s.totalBytes == 0
                ? (percent(s) == 100 ? cells : 0)
                : static_cast<int>(static_cast<double>(s.doneBytes) * cells / static_cast<double>(s.totalBytes));
        std::string inside(static_cast<size_t>(cells), ' ');
        // Also bounded by cells in case doneBytes ever exceeds totalBytes.
        for (int i = 0; i < full && i < cells; ++i)
            inside[static_cast<size_t>(i)] = '=';
        // The arrow appears only part-way, never on an empty or full bar.
        if (full < cells && full > 0)
            inside[static_cast<size_t>(full)] = '>';
        text += " [" + inside + "]";
    }
    for (const auto& f : fields)
        text += "  " + f.text;
    return text;
}

Json::Value ProgressPrinter::progressObject(const TransferMonitor::Snapshot& s)
{
    Json::Value v(Json::objectValue);
    v["event"] = "progress";
    v["percent"] = percent(s);
    v["bytes"] = Json::UInt64(s.doneBytes);
    v["total"] = Json::UInt64(s.totalBytes);
    v["moved"] = Json::UInt64(s.movedBytes);
    v["files_done"] = Json::UInt64(s.filesDone);
    v["files"] = Json::UInt64(s.files);
    // The rate is truncated to whole bytes per second.
    v["rate"] = Json::UInt64(static_cast<uint64_t>(s.rate));
    // The ETA is rounded to the nearest second, so 12.6 becomes 13. A negative (unknown) ETA
    // becomes null, and so does an empty route, so every progress event has the same keys.
    v["eta"] = s.eta >= 0 ? Json::Value(static_cast<Json::Int64>(s.eta + 0.5)) : Json::Value();
    v["route"] = s.route.empty() ? Json::Value() : Json::Value(s.route);
    return v;
}

void ProgressPrinter::progress(const TransferMonitor::Snapshot& s)
{
    // Nothing is printed before bytes start moving.
    if (output_ == CliContext::Output::Quiet || !s.moving)
        return;
    const Clock::time_point now = Clock::now();
    const double since = std::chrono::duration<double>(now - lastPrint_).count();
    if (output_ == CliContext::Output::Terminal) {
        const int width = terminalWidth();
        // A resize redraws at once; otherwise a few redraws a second are enough.
        if (printedOnce_ && since < 0.2 && width == drawnWidth_)
            return;
        // One column short of the width: a line that fills it would wrap on some terminals.
        const std::string text = describe(s, width - 1);
        // The text is built before the lock is taken, so formatting does not hold up other
        // writers.
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the cursor's row is cleared: a terminal that does not rewrap lines on a resize keeps the
        // rows above as they were, and moving up would erase the user's earlier output there.
        write("\r\033[K" + text);
        drawn_ = true;
        drawnWidth_ = width;
    } else if (output_ == CliContext::Output::Plain) {
        if (printedOnce_ && since < 2.0)
            return;
        // A width of 1000 without a bar keeps every non-empty field. line() takes care of the lock
        // and the erase.
        line("progress: " + describe(s, 1000, false));
    } else {
        if (printedOnce_ && since < 1.0)
            return;
        event(progressObject(s));
    }
    // The clock is reset only after something was printed, so a skipped call does not push back
    // the next one.
    printedOnce_ = true;
    lastPrint_ = now;
}

void ProgressPrinter::fileNotice(const TransferMonitor::Notice& notice, bool receiving)
{
    if (notice.kind == TransferMonitor::Notice::None)
        return;
    // Json reports both starts and ends. file_start carries the resume offset, and file_done
    // carries the written path only on the receiving side.
    if (output_ == CliContext::Output::Json) {
        Json::Value v(Json::objectValue);
        v["event"] = notice.kind == TransferMonitor::Notice::FileStarted ? "file_start" : "file_done";
        v["name"] = notice.name;
        v["size"] = Json::UInt64(notice.size);
        if (notice.kind == TransferMonitor::Notice::FileStarted)
            v["offset"] = Json::UInt64(notice.offset);
        else if (receiving)
            v["path"] = notice.path;
        event(v);
        return;
    }
    if (notice.kind == TransferMonitor::Notice::FileStarted) {
        // Only a start part-way into the file is worth a human line; a fresh start or a file
        // already complete prints nothing.
        if (notice.offset > 0 && notice.offset < notice.size)
            line("resuming " + notice.name + " at " + HumanFormat::bytes(notice.offset) + " of " +
                 HumanFormat::bytes(notice.size));
        return;
    }
    line((receiving ? "received " : "sent ") + notice.name + " (" + HumanFormat::bytes(notice.size) + ")");
}

void ProgressPrinter::finish(const TransferMonitor::Snapshot& s, bool receiving)
{
    if (output_ == CliContext::Output::Json) {
        Json::Value v = progressObject(s);
        v["event"] = "done";
        v["result"] = "success";
        v["resumed"] = Json::UInt64(s.resumedBytes);
        // encrypted is negative while unknown and then left out; 1 means encrypted.
        if (s.encrypted >= 0)
            v["encrypted"] = s.encrypted == 1;
        v["seconds"] = s.elapsed;
        event(v);
        return;
    }
    std::string text = std::string(receiving ? "Received " : "Sent ") + std::to_string(s.files) +
                       (s.files == 1 ? " file, " : " files, ") + HumanFormat::bytes(s.totalBytes) + " in " +
                       HumanFormat::duration(s.elapsed);
    // The rate is omitted when nothing was moved, for example when every byte was resumed from
    // files already present.
    if (s.elapsed > 0 && s.movedBytes > 0)
        text += " (" + HumanFormat::rate(s.rate) + ")";
    if (!s.route.empty())
        text += ", " + s.route;
    if (s.encrypted >= 0)
        text += s.encrypted ? ", encrypted" : ", not encrypted";
    if (s.resumedBytes > 0)
        text += "; " + HumanFormat::bytes(s.resumedBytes) + " were already there";
    // Not essential, so --quiet hides the summary too.
    line(text);
}
