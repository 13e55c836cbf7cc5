/*
 * Prints a run's plan as tab-separated lines on stdout and gives back the exit status the run
 * would have. PlanRun reports each step to a sink, which formats it into a buffered writer; once
 * PlanRun returns, the total, space and exit lines go into the same buffer, so they come last. A
 * write error does not stop the printing: the first one is kept and comes out when the buffer is
 * finished, which has to happen before the status is returned.
 */
#include "cli/plan_output.h"

#include "platform/escapes.h"
#include "platform/messages.h"
#include "platform/posix_files.h"

#include <cerrno>
#include <cstdio>

namespace velmora {

namespace {

    // Lines gather in one buffer that goes out a mebibyte at a time: a million lines cost a
    // few writes, not a million.
    class Lines
    {
    public:
        // Nobody can read m_error after this flush, so finish() must have been called before if a
        // failure is to be seen; the buffer is then empty here.
        ~Lines() { flush(); }
        Lines& operator<<(std::string_view s)
        {
            m_buffer.append(s);
            return *this;
        }
        Lines& operator<<(char c)
        {
            m_buffer.push_back(c);
            return *this;
        }
        Lines& operator<<(std::uint64_t n)
        {
            // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminating
            // null.
            char digits[24];
            const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
            m_buffer.append(digits, static_cast<std::size_t>(length));
            return *this;
        }
        Lines& operator<<(std::int32_t n) { return *this << std::uint64_t(std::uint32_t(n)); }
        void endLine()
        {
            m_buffer.push_back('\n');
            if (m_buffer.size() >= (std::size_t(1) << 20))
                flush();
        }
        void flush()
        {
            // An empty buffer counts as success: 0 bytes asked for, 0 written. A later failure
            // leaves m_error as it is, so the first cause is the one reported.
            if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) != m_buffer.size() && m_error == 0)
                m_error = errno;
            // Cleared after a failed write too, so lines that follow do not pile up in memory.
            m_buffer.clear();
        }
        // Everything written so far out to stdout; the first write's failure, or 0.
        int finish()
        {
            flush();
            // fwrite may only have filled stdio's own buffer, so a full disk can show up here for
            // the first time.
            if (std::fflush(stdout) != 0 && m_error == 0)
                m_error = errno;
            return m_error;
        }

    private:
        std::string m_buffer;
        int m_error = 0;
    };

    const char* fateText(PlannedFate fate)
    {
        switch (fate) {
        case PlannedFate::New:
            return "new";
        case PlannedFate::Replaces:
            return "replaces";
        case PlannedFate::Kept:
            return "kept";
        case PlannedFate::Refused:
            // Leaves the switch for the return below it, which also covers a value outside the
            // enumerators.
            break;
        }
        return "refused";
    }

    void countFields(Lines& out, const PlanCount& c)
    {
        out << "files=" << c.files << "\tbytes=" << c.bytes << "\tnew=" << c.fresh << "\treplaces=" << c.replaced
            << "\trefused=" << c.refused;
        // Only --existing skip keeps files: a plan without it reads as it always did.
        if (c.kept > 0)
            out << "\tkept=" << c.kept;
    }

    class PrintingSink : public PlanSink
    {
    public:
        explicit PrintingSink(bool summary) : m_summary(summary) { }
        // Public so that printPlan() can add its closing lines to the same buffer, behind those of
        // the steps.
        Lines out;

        void input(const PlannedInput& in) override
        {
            out << "input\t" << in.number << '\t' << in.path;
            if (!in.reached) {
                out << "\tnot reached";
                out.endLine();
                return;
            }
            out << '\t';
            if (in.size)
                out << "size=" << *in.size;
            else
                out << "size=-";
            out << '\t';
            if (in.bits)
                out << "bits=" << std::uint64_t(*in.bits);
            else
                out << "bits=-";
            if (in.accepted) {
                out << '\t' << in.width << 'x' << in.height << "\taccepted";
                if (!in.form.empty())
                    out << '\t' << in.form;
            } else {
                // The dash fills the place of the picture's dimensions, so the word accepted or
                // refused is the seventh field either way.
                out << "\t-\trefused\t";
                message(in.message);
                out << (in.ends ? "\tends the run" : "\tskipped");
            }
            out.endLine();
        }
        void level(const PlannedLevel& l) override
        {
            out << "level\t" << l.input << "\tZ-" << std::uint64_t(l.level) << '\t' << std::uint64_t(l.across) << 'x'
                << std::uint64_t(l.down) << "\ttiles=" << std::uint64_t(l.across * l.down);
            out.endLine();
        }
        void margin(const PlannedMargin& m) override
        {
            out << "margin\t" << m.input << "\tcolumns=" << m.columns << "\trows=" << m.rows;
            out.endLine();
        }
        void output(const PlannedOutput& o) override
        {
            // Only the lines of single outputs drop out; the counts for an input are still printed
            // by inputCount().
            if (m_summary)
                return;
            out << "output\t" << o.input << '\t' << o.path << '\t';
            if (o.size)
                out << *o.size;
            else
                out << "-";
            out << '\t' << fateText(o.fate);
            // An empty reason ends the line at the fate. The pointer itself must not be null, as
            // its first character is read unchecked.
            if (*o.why) {
                out << '\t' << o.why << '\t';
                message(o.message);
            }
            out.endLine();
        }
        void inputCount(std::uint64_t input, const PlanCount& c) override
        {
            out << "outputs\t" << input << '\t';
            countFields(out, c);
            out.endLine();
        }

    private:
        // As the run shows it: caption, text and detail line, escaped into one field.
        void message(const ShownMessage& m)
        {
            out << escapeField(m.caption) << ": " << escapeField(msg::text(m.text));
            // A backslash and an n, not a line break, put in after the escaping: the message stays
            // on its one line.
            if (!m.detail.empty())
                out << "\\n" << escapeField(m.detail);
        }

        bool m_summary;
    };

} // namespace

int printPlan(const PlanRequest& request, bool summary)
{
    PosixFiles files;
    FolderSurvey folders;
    PrintingSink sink(summary);
    const PlanTotals totals = PlanRun(request, files, folders, sink);
    Lines& out = sink.out;
    out << "total\t";
    countFields(out, totals.count);
    out.endLine();
    out << "space\t" << totals.folder << '\t';
    if (totals.space) {
        // Replaced files give their blocks back before the new ones take theirs.
        const std::uint64_t c = totals.count.blocks, r = totals.count.replacedBlocks;
        // Unsigned, so the difference is held at 0 rather than wrapping: 8000 to write over 5000
        // given back needs 3000, while 5000 over 8000 needs 0.
        const std::uint64_t needed = c > r ? c - r : 0;
        // Both limits must hold. Only new files are set against the free inodes, not the replaced
        // ones.
        const bool enough = needed <= totals.space->freeBytes && totals.count.fresh <= totals.space->freeInodes;
        out << "free=" << totals.space->freeBytes << "\tneeded=" << needed
            << "\tfiles-free=" << totals.space->freeInodes << "\tfiles-new=" << totals.count.fresh << '\t'
            << (enough ? "enough" : "short");
    } else {
        // With the free space unknown there is no verdict, neither enough nor short.
        out << "free=-\tneeded=-";
    }
    out.endLine();
    out << "exit\t" << std::uint64_t(totals.exitStatus);
    out.endLine();
    // A plan is all --plan makes: one that did not reach its reader whole (a full disk) fails
    // as a failed output does.
    if (const int error = out.finish()) {
        std::fprintf(stderr, "velmora-batch: cannot write the plan to standard output: %s\n",
                     englishReasonText(error).c_str());
        // Takes the place of the plan's own status, even where that was 0.
        return 2;
    }
    return totals.exitStatus;
}

} // namespace velmora
