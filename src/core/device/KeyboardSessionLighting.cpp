// The lighting panel's operations of the keyboard session: lighting fields and per-key colours,
// each write kept in the history of keyboard writes.
#include <algorithm>

#include "core/device/KeyboardSession.h"
#include "core/lighting/LightingFieldNames.h"
#include "core/lighting/UserModeFiles.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

constexpr int kBlockBytes = static_cast<int>(kLightingBlockSize);

std::u16string TextOf(const TextLookup& lookUp, std::u16string_view key) {
    std::u16string text = lookUp(key);
    return text.empty() ? std::u16string(key) : text;
}

// The text with its next "%s" replaced by `value` (or the value added when it has none left).
std::u16string Fill(std::u16string text, std::u16string_view value) {
    const std::size_t at = text.find(u"%s");
    if (at == std::u16string::npos)
        return text + u" " + std::u16string(value);
    return text.replace(at, 2, value);
}

// Names listed once each, in the order first met, joined with ", ".
template <class Text>
class NameList {
public:
    void Add(const Text& name) {
        if (std::find(names_.begin(), names_.end(), name) == names_.end())
            names_.push_back(name);
    }
    void Add(const NameList& other) {
        for (const Text& name : other.names_)
            Add(name);
    }
    bool Empty() const { return names_.empty(); }
    Text Joined() const {
        Text joined;
        for (const Text& name : names_) {
            if (!joined.empty())
                joined += static_cast<typename Text::value_type>(',');
            if (!joined.empty())
                joined += static_cast<typename Text::value_type>(' ');
            joined += name;
        }
        return joined;
    }

private:
    std::vector<Text> names_;
};

// A step's names: for a person in the user's language, and in brindlectl's words for the
// history list.
struct StepNames {
    NameList<std::u16string> shown;
    NameList<std::string> words;
};

StepNames NameArea(const std::vector<LightingWrite>& area, const TextLookup& lookUp) {
    StepNames names;
    for (const LightingWrite& w : area) {
        const int profile = w.offset / kBlockBytes;
        const int offset = w.offset % kBlockBytes;
        if (offset == 0 && w.bytes.size() == kLightingBlockSize) {
            // People count the profiles from 1 (the window's profile buttons), brindlectl from 0.
            names.shown.Add(Fill(TextOf(lookUp, kLightingBlockTextKey),
                                 Utf8ToUtf16(std::to_string(profile + 1))));
            names.words.Add("lighting of profile " + std::to_string(profile));
            continue;
        }
        for (const LightingFieldName& f : LightingFieldsOf(offset, w.bytes.size())) {
            names.shown.Add(TextOf(lookUp, f.key));
            names.words.Add(std::string(f.word));
        }
    }
    return names;
}

StepNames NameKeys(std::size_t keys, const TextLookup& lookUp) {
    const std::string count = std::to_string(keys);
    StepNames names;
    names.shown.Add(Fill(TextOf(lookUp, kKeyColoursTextKey), Utf8ToUtf16(count)));
    names.words.Add("colours of " + count + (keys == 1 ? " key" : " keys"));
    return names;
}

// The report rate's index as people know it (index 0 is the fastest; above 3 reads as 3).
std::string RateText(uint8_t index) {
    constexpr int kRatesHz[] = {1000, 500, 250, 125};
    return std::to_string(kRatesHz[std::min<int>(index, 3)]) + " Hz";
}

// The settings an entry's description names, without the note of a failure.
NameList<std::string> DescribedWords(const std::optional<WriteChange>& change) {
    NameList<std::string> words;
    if (!change)
        return words;
    std::string_view text = change->lighting;
    if (text.ends_with(kFailedPartWay))
        text.remove_suffix(kFailedPartWay.size());
    while (!text.empty()) {
        const std::size_t comma = text.find(", ");
        words.Add(std::string(text.substr(0, comma)));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 2);
    }
    return words;
}

// The user mode files: the profiles' own in the per-user folder, the default set (which a
// profile without a file of its own reads) in the program's skin folder.
UserModeFiles UserModesOf(const std::string& userFolder, const std::string& programFolder) {
    return UserModeFiles(userFolder, programFolder + "/Skins/UserDengColor_3.userd");
}

// The user mode file a read of `profile` takes now (its own, else the default set); nothing when
// there is neither.
std::optional<std::string> UserModesNow(const UserModeFiles& files, int profile) {
    constexpr std::uint64_t kLimit = 1 << 20;
    std::string bytes;
    if (ReadWholeFile(files.ProfileFile(profile), bytes, kLimit) ||
        ReadWholeFile(files.DefaultFile(), bytes, kLimit))
        return bytes;
    return std::nullopt;
}

} // namespace

KeyboardResult KeyboardSession::WriteLightingFields(int profile,
                                                    std::span<const LightingWrite> writes,
                                                    LightingProgress* progress,
                                                    LightingWriteBy by) {
    const LightingWrites change(writes.begin(), writes.end());
    return WriteLightingChanges(profile, {&change, 1}, progress, by);
}

KeyboardResult KeyboardSession::WriteLightingChanges(int profile,
                                                     std::span<const LightingWrites> changes,
                                                     LightingProgress* progress,
                                                     LightingWriteBy by) {
    LightingProgress local;
    LightingProgress& got = progress != nullptr ? *progress : local;
    got = {};
    if (profile < 0 || profile >= kProfileCount)
        return KeyboardResult::BadProfile;
    std::vector<LightingStep> steps;
    for (const LightingWrites& change : changes) {
        LightingStep step;
        for (const LightingWrite& w : change) {
            if (w.offset < 0 || w.bytes.empty() ||
                w.offset + w.bytes.size() > size_t(kLightingBlockSize))
                return KeyboardResult::Failed; // outside the block: nothing is sent
            step.area.push_back({profile * kBlockBytes + w.offset, w.bytes});
        }
        steps.push_back(std::move(step));
    }
    // The report rate alone (its buttons, brindlectl lighting set rate) is its own kind of entry.
    const bool rateOnly = std::all_of(steps.begin(), steps.end(), [](const LightingStep& step) {
        return !step.area.empty() &&
               std::all_of(step.area.begin(), step.area.end(), [](const LightingWrite& w) {
                   return w.offset % kBlockBytes == lighting_field::kReportRate &&
                          w.bytes.size() == 1;
               });
    });
    return WriteLightingSteps(rateOnly ? KeyboardWrite::ReportRate : KeyboardWrite::Lighting,
                              profile, steps, got, by);
}

KeyboardResult KeyboardSession::SendKeyColours(int profile, int firstKey,
                                               std::span<const uint8_t> colours,
                                               LightingProgress* progress, LightingWriteBy by) {
    LightingProgress local;
    LightingProgress& got = progress != nullptr ? *progress : local;
    got = {};
    if (profile < 0 || profile >= kProfileCount)
        return KeyboardResult::BadProfile;
    if (firstKey < 0 || colours.size() % 3 != 0 ||
        static_cast<std::size_t>(firstKey) * 3 + colours.size() > kKeyColoursSize)
        return KeyboardResult::Failed;
    LightingStep step;
    step.colourProfile = profile;
    step.firstKey = firstKey;
    step.colours.assign(colours.begin(), colours.end());
    return WriteLightingSteps(KeyboardWrite::Colours, profile, {step}, got, by);
}

KeyboardResult KeyboardSession::WriteLightingSteps(KeyboardWrite write, int profile,
                                                   const std::vector<LightingStep>& steps,
                                                   LightingProgress& progress, LightingWriteBy by) {
    const bool empty = std::all_of(steps.begin(), steps.end(), [](const LightingStep& s) {
        return s.area.empty() && s.colourProfile < 0;
    });
    if (empty) {
        progress.changesDone = steps.size();
        return KeyboardResult::Success; // nothing to write, nothing to keep
    }
    const TextLookup lookUp = LookUp();
    const bool user = by != LightingWriteBy::Program;
    const bool keep = user && settings_.history == HistoryUse::Keep;
    // Tells the user which settings the keyboard took: the steps before `failed`, and of a
    // colour step the keys acknowledged before it stopped.
    auto tell = [&](KeyboardResult result, std::size_t failed, std::size_t keysDone) {
        if (settings_.messages == nullptr || by != LightingWriteBy::User)
            return;
        NameList<std::u16string> written, notWritten;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const LightingStep& step = steps[i];
            const std::size_t keys = step.colours.size() / 3;
            if (step.area.empty() && step.colourProfile < 0)
                continue;
            if (!step.area.empty()) {
                (i < failed ? written : notWritten).Add(NameArea(step.area, lookUp).shown);
                continue;
            }
            const std::size_t taken = i < failed ? keys : i == failed ? keysDone : 0;
            if (taken > 0)
                written.Add(NameKeys(taken, lookUp).shown);
            if (taken < keys)
                notWritten.Add(NameKeys(keys - taken, lookUp).shown);
        }
        const std::u16string nothing = TextOf(lookUp, kNoSettingTextKey);
        std::u16string text = TextOf(lookUp, kLightingWriteFailedTextKey);
        text = Fill(text, Utf8ToUtf16(ResultMeaning(result)));
        text = Fill(text, written.Empty() ? nothing : written.Joined());
        text = Fill(text, notWritten.Empty() ? nothing : notWritten.Joined());
        if (progress.history)
            text += u" " + TextOf(lookUp, kLightingWriteUndoTextKey);
        settings_.messages->ShowInfo(text);
    };

    // What the keyboard holds before the write: its lighting blocks read now, and the colours
    // as far as this program wrote them.
    LightingContents before;
    const bool areaWrites = std::any_of(steps.begin(), steps.end(),
                                        [](const LightingStep& s) { return !s.area.empty(); });
    const auto colourStep = std::find_if(
        steps.begin(), steps.end(), [](const LightingStep& s) { return s.colourProfile >= 0; });
    std::optional<HistoryEntry> entry;
    if (keep) {
        if (areaWrites) {
            std::array<LightingBlock, kProfileCount> blocks{};
            const KeyboardResult read = ReadLightingBlocks(blocks);
            if (!Succeeded(read)) {
                tell(read, 0, 0);
                return read;
            }
            HistoryLightingBlocks copy{};
            for (std::size_t p = 0; p < copy.size(); ++p)
                std::copy_n(blocks[p].begin(), kHistoryLightingBlockBytes, copy[p].begin());
            before.blocks = copy;
        }
        if (colourStep != steps.end()) {
            before.colourProfile = colourStep->colourProfile;
            before.firstKey = colourStep->firstKey;
            const std::optional<std::vector<uint8_t>> known = history_.ReadKnownColours().Range(
                colourStep->colourProfile, static_cast<std::size_t>(colourStep->firstKey) * 3,
                colourStep->colours.size());
            before.coloursKnown = known.has_value();
            before.colourBytes = known.value_or(std::vector<uint8_t>(colourStep->colours.size()));
        }
    }
    // Colours over colours nobody knows (the keyboard cannot report them, and this program had
    // not written them) give an entry nothing to write back: there is none, rather than an undo
    // that can only fail.
    const bool nothingToKeep = !areaWrites && !before.coloursKnown;
    // Nor for a write of what the keyboard already holds (the user mode sent again when the
    // keyboard arrives): the bytes are sent all the same.
    bool changes = colourStep != steps.end() &&
                   (!before.coloursKnown || before.colourBytes != colourStep->colours);
    if (before.blocks) {
        HistoryLightingBlocks after = *before.blocks;
        for (const LightingStep& step : steps)
            for (const LightingWrite& w : step.area)
                for (std::size_t b = 0; b < w.bytes.size(); ++b) {
                    const std::size_t at = static_cast<std::size_t>(w.offset) + b;
                    after[at / kLightingBlockSize][at % kLightingBlockSize] = w.bytes[b];
                }
        changes = changes || after != *before.blocks;
    }
    // What the entry keeps: what this write replaces, or, when it continues a run, what the
    // keyboard held before the run's first write.
    LightingContents kept = before;
    std::optional<HistoryEntry> run;
    if (keep && !nothingToKeep && changes) {
        std::string problem;
        run = history_.RunToContinue(write, profile);
        LightingContents held;
        std::optional<LightingContents> joined;
        if (run && WriteHistory::ReadLighting(*run, held))
            joined = JoinRun(held, before, history_.ReadKnownColours());
        if (joined) {
            kept = *joined;
            if (history_.ReplaceLighting(*run, kept, &problem))
                entry = run;
        } else {
            run.reset();
            entry = history_.RecordLighting(write, profile, before, &problem);
        }
        if (!entry) {
            ShowHistoryRefused(problem);
            return KeyboardResult::HistoryUnsaved;
        }
    }
    // A new colour entry keeps the user mode file as it was at the last colour write: the
    // window and brindlectl change the file before they send what it says.
    if (entry && !run && colourStep != steps.end())
        if (const std::optional<std::string> modes =
                history_.ReadUserModesRecord(colourStep->colourProfile))
            (void)history_.KeepUserModes(*entry, *modes);

    KeyboardResult result = KeyboardResult::Success;
    bool reached = false; // a write command went out: the keyboard may have changed
    std::size_t keysDone = 0;
    std::size_t failed = steps.size();
    for (std::size_t i = 0; i < steps.size() && failed == steps.size(); ++i) {
        const LightingStep& step = steps[i];
        if (step.area.empty() && step.colourProfile < 0) {
            ++progress.changesDone;
            continue;
        }
        result = ToKeyboardResult(protocol_->BeginTransfer());
        if (!Succeeded(result)) {
            failed = i;
            break;
        }
        reached = true;
        for (const LightingWrite& w : step.area) {
            result = ToKeyboardResult(protocol_->WriteLightingArea(
                w.bytes.data(), static_cast<int>(w.bytes.size()), w.offset));
            if (!Succeeded(result))
                break;
        }
        if (Succeeded(result) && step.colourProfile >= 0) {
            result = WriteKeyColours(step.colourProfile, step.firstKey, step.colours, &keysDone);
            progress.keysDone += keysDone;
        }
        // The transfer is ended whatever happened inside it.
        const KeyboardResult ended = ToKeyboardResult(protocol_->EndTransfer());
        if (Succeeded(result))
            result = ended;
        if (!Succeeded(result))
            failed = i;
        else
            ++progress.changesDone;
    }

    // Kept up to date as the record of the colours is, whoever wrote and with the history or not.
    if (reached && colourStep != steps.end())
        history_.SaveUserModesRecord(
            colourStep->colourProfile,
            UserModesNow(UserModesOf(store_->Folder(), settings_.programFolder),
                         colourStep->colourProfile));

    if (entry) {
        // What the write changed: the blocks with the writes that went through, the colours.
        bool changed = !Succeeded(result);
        NameList<std::string> words;
        if (run && write == KeyboardWrite::Lighting)
            words = DescribedWords(run->change);
        std::optional<HistoryLightingBlocks> after = before.blocks;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const LightingStep& step = steps[i];
            if (!step.area.empty())
                words.Add(NameArea(step.area, lookUp).words);
            else if (step.colourProfile >= 0 && !run)
                words.Add(NameKeys(step.colours.size() / 3, lookUp).words);
            if (i >= failed)
                continue;
            for (const LightingWrite& w : step.area)
                for (std::size_t b = 0; after && b < w.bytes.size(); ++b) {
                    const std::size_t at = static_cast<std::size_t>(w.offset) + b;
                    (*after)[at / kLightingBlockSize][at % kLightingBlockSize] = w.bytes[b];
                }
            if (step.colourProfile >= 0)
                changed = changed || !before.coloursKnown || before.colourBytes != step.colours;
        }
        changed = changed || after != before.blocks;
        if (write == KeyboardWrite::ReportRate && kept.blocks && after) {
            // From the rate before the run to the one written last.
            const auto p = static_cast<std::size_t>(profile);
            words = {};
            words.Add("report rate " + RateText((*kept.blocks)[p][lighting_field::kReportRate]) +
                      " -> " + RateText((*after)[p][lighting_field::kReportRate]));
        } else if (run && kept.colourProfile >= 0) {
            // A run of painting: the keys from its lowest to its highest.
            words.Add(NameKeys(kept.colourBytes.size() / 3, lookUp).words);
        }
        if (!reached || !changed) {
            // A run's entry already keeps what was there before the run: it stays as it is.
            if (!run)
                history_.Forget(*entry);
        } else {
            if (run)
                entry = history_.Retime(*entry);
            WriteChange change;
            change.lighting =
                words.Joined() + (Succeeded(result) ? "" : std::string(kFailedPartWay));
            (void)history_.Describe(*entry, change);
            progress.history = entry;
        }
    }
    if (!Succeeded(result))
        tell(result, failed, keysDone);
    return result;
}

ImportOutcome KeyboardSession::RestoreLighting(const HistoryEntry& entry) {
    ImportOutcome outcome;
    LightingContents old;
    if (!WriteHistory::ReadLighting(entry, old))
        return outcome; // BadFile
    outcome.status = ImportStatus::WriteFailed;
    outcome.write.ran = true;
    if (old.colourProfile >= 0 && !old.coloursKnown) {
        // The keyboard cannot report its colours, and they had not been written by this program
        // before that write: there is nothing true to write back.
        outcome.write.keyboard = KeyboardResult::Failed;
        outcome.write.messageKeys = {std::u16string(kColoursUnknownTextKey)};
        ShowMessages(outcome.write.messageKeys);
        return outcome;
    }
    std::vector<LightingStep> steps;
    if (old.blocks) {
        // Only the blocks that differ now are written back.
        std::array<LightingBlock, kProfileCount> now{};
        const KeyboardResult read = ReadLightingBlocks(now);
        if (!Succeeded(read)) {
            outcome.write.keyboard = read;
            return outcome;
        }
        // A report-rate entry gives back the rates alone: lighting changed since stays.
        const bool rateOnly = entry.operation == KeyboardWriteName(KeyboardWrite::ReportRate);
        LightingStep step;
        for (int p = 0; p < kProfileCount; ++p) {
            const auto& was = (*old.blocks)[static_cast<std::size_t>(p)];
            const auto& is = now[static_cast<std::size_t>(p)];
            constexpr auto kRate = static_cast<std::size_t>(lighting_field::kReportRate);
            if (rateOnly && was[kRate] != is[kRate])
                step.area.push_back({p * kBlockBytes + lighting_field::kReportRate, {was[kRate]}});
            else if (!rateOnly && !std::equal(was.begin(), was.end(), is.begin()))
                step.area.push_back(
                    {p * kBlockBytes, std::vector<uint8_t>(was.begin(), was.end())});
        }
        if (!step.area.empty())
            steps.push_back(std::move(step));
    }
    if (old.colourProfile >= 0) {
        LightingStep step;
        step.colourProfile = old.colourProfile;
        step.firstKey = old.firstKey;
        step.colours = old.colourBytes;
        steps.push_back(std::move(step));
    }
    LightingProgress progress;
    outcome.write.keyboard = steps.empty()
                                 ? KeyboardResult::Success
                                 : WriteLightingSteps(KeyboardWrite::Restore, entry.profile, steps,
                                                      progress, LightingWriteBy::User);
    outcome.write.history = progress.history;
    if (Succeeded(outcome.write.keyboard))
        outcome.status = ImportStatus::Written;
    // The user mode file shows again the mode and colours the keyboard has back.
    std::string modes;
    if (outcome.status == ImportStatus::Written && old.colourProfile >= 0 &&
        WriteHistory::ReadUserModes(entry, modes)) {
        const UserModeFiles files = UserModesOf(store_->Folder(), settings_.programFolder);
        if (files.PutBackColours(old.colourProfile, modes))
            history_.SaveUserModesRecord(old.colourProfile, UserModesNow(files, old.colourProfile));
    }
    return outcome;
}

} // namespace brindle
