#include "engine/output/fate.h"

namespace velmora {

namespace {

    // Under ExistingOutputs::Skip: whether `path` names a file the run leaves as it is, a regular
    // file it can read that is no input of the run (every output takes its name whole, so such a
    // file is whole).
    bool keepExisting(RunContext& ctx, const OutputEntry& entry, ExistingOutputs choice)
    {
        if (choice != ExistingOutputs::Skip || entry.scope == OutputScope::Run)
            return false;
        NameState name;
        // A folder or a file another process is writing is no output to keep: writing in its
        // place fails with its own message. An input in the way is refused when the output takes
        // its name.
        const bool input = ctx.isInput(entry.path);
        if (!input && ctx.files.openRead(entry.path)) {
            name.kind = NameKind::File;
            name.id = FileId{};
        }
        return fateOf(entry, choice, name, input) == Fate::Keep;
    }

} // namespace

Fate fateOf(const OutputEntry& entry, ExistingOutputs choice, const NameState& name, bool isInput)
{
    if (entry.refusal)
        return Fate::Setting;
    if (isInput)
        return Fate::IsInput;
    if (name.kind == NameKind::NoFolder)
        return Fate::NoFolder;
    if (name.kind != NameKind::Free && choice == ExistingOutputs::Fail)
        return Fate::Taken;
    // A regular file it can read, a read-only one too, links followed.
    if (name.id && name.kind != NameKind::Other && choice == ExistingOutputs::Skip && entry.scope != OutputScope::Run)
        return Fate::Keep;
    if (name.kind == NameKind::ReadOnlyFile)
        return Fate::ReadOnly;
    if (name.kind == NameKind::Other)
        return Fate::InTheWay;
    return name.kind == NameKind::Free ? Fate::Write : Fate::Replace;
}

const char* refusalName(Fate fate, const OutputEntry& entry)
{
    switch (fate) {
    case Fate::Setting:
        return entry.refusal == MessageId::BadFactor ? "factor" : "setting";
    case Fate::IsInput:
        return "input";
    case Fate::NoFolder:
        return "no folder";
    case Fate::Taken:
        return "exists";
    case Fate::ReadOnly:
        return "read-only";
    case Fate::InTheWay:
        return "in the way";
    default:
        return nullptr;
    }
}

ShownMessage refusalMessage(Fate fate, const OutputEntry& entry)
{
    const MessageId text = fate == Fate::Setting ? entry.refusal.value_or(MessageId::Confirm)
        : fate == Fate::IsInput                  ? MessageId::OutputIsInput
        : fate == Fate::Taken                    ? MessageId::OutputsExist
                                                 : entry.cannotOpen;
    // An input in the way is the run's to say; the report's other refusals, the report's.
    const bool reports = entry.kind == OutputKind::Report && fate != Fate::IsInput;
    return { text, msg::text(reports ? MessageId::ReportOpenCaption : MessageId::Confirm), {} };
}

bool keepsExisting(RunContext& ctx, const OutputEntry& entry, ExistingOutputs choice)
{
    if (!keepExisting(ctx, entry, choice))
        return false;
    ctx.inTurn([path = entry.path](RunContext& run) {
        ++run.where.skipped;
        if (run.record)
            run.record->outputSkipped(path);
        return true;
    });
    return true;
}

} // namespace velmora
