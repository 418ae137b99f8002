/*
 * Runs one delivery cycle on the line the console hands over. The line is given up first, and the
 * network state decides whether to dial, fetch mail and mail received faxes on. After the line is
 * taken back, faxes that came by mail may be sent out through the context. Both delivery steps
 * reload the rules and read the whole journal afresh. Each outcome is written into the note of its
 * journal row, where the next cycle finds it, and is also added to the report, which run resets
 * first, and to the trace.
 */
#include "pelmar/delivery/delivery_cycle.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "pelmar/delivery/daily_fax_count.h"
#include "pelmar/delivery/delivery_candidates.h"
#include "pelmar/delivery/rule_book.h"
#include "pelmar/delivery/sender_check.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/journal_record.h"

namespace pelmar::delivery {

namespace journal = records::journal;

namespace {

constexpr int kJournalKind = static_cast<int>(records::RecordKind::Journal);

// Cuts the journal into fixed-size records numbered from 0 in file order. A missing journal or a
// failed load gives no rows, so nothing is due.
std::vector<JournalRow> journalRows(records::RecordStore& store) {
    std::vector<JournalRow> rows;
    std::optional<records::RecordFile> file = store.fileOf(kJournalKind);
    if (!file)
        return rows;
    records::LoadedRecords loaded = file->load();
    if (!loaded.result.ok())
        return rows;
    rows.reserve(loaded.result.count);
    for (std::uint32_t n = 0; n < loaded.result.count; ++n)
        rows.push_back(
            {n, loaded.records.substr(std::size_t{n} * journal::kRecordSize, journal::kRecordSize)});
    return rows;
}

// Reads at most 64 KiB, so a longer file is cut off there. A file that cannot be opened gives
// nothing.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

DeliveryServerCycle::DeliveryServerCycle(CycleParts parts) : parts_(std::move(parts)) {}

void DeliveryServerCycle::note(const std::string& line) {
    report_.lines.push_back(line);
    if (parts_.trace)
        parts_.trace(line);
}

void DeliveryServerCycle::run(console::DeliveryContext& context) {
    report_ = CycleReport{};
    const Settings& settings = *parts_.settings;
    context.releaseLine();
    // The line is taken back on every way out.
    struct TakeBack {
        console::DeliveryContext& context;
        bool taken = false;
        // now() takes the line at most once, whether it is called before faxing or by the
        // destructor on an early return.
        void now() {
            if (!taken)
                context.takeLine();
            taken = true;
        }
        ~TakeBack() { now(); }
    } takeBack{context};

    // When a pause is given, waits kPauseAfterRelease before looking at the modem's port. A
    // deadline already passed after that ends the cycle at once.
    if (parts_.pause)
        parts_.pause(kPauseAfterRelease);
    if (context.expired())
        return;

    const std::string connection = settings.get(setting::DUPConnectionName);
    // With no way to ask about the port, the modem is taken as free.
    bool modemFree = parts_.modemFree ? parts_.modemFree() : true;
    LinkView view = linkStateOf(*parts_.network, connection, modemFree);
    report_.state = view.state;
    report_.networkManagerMissing = view.networkManagerMissing;
    // When nothing is up, the configured connection is dialled. The cycle stops with skipped set
    // when no connection is configured or dialling fails.
    if (view.state == LinkState::NoneUp) {
        if (connection.empty()) {
            report_.skipped = true;
            note("no connection is up and none is set to dial: nothing done");
            return;
        }
        if (!parts_.network->connect(connection)) {
            report_.skipped = true;
            note("could not bring up the connection \"" + connection + "\"");
            return;
        }
        report_.dialled = true;
        note("connection \"" + connection + "\" brought up");
    }
    // OtherBusy runs neither mail step, while every other state, including a freshly dialled one,
    // fetches and forwards. A failed fetch still forwards the faxes already in the journal.
    if (view.state != LinkState::OtherBusy && !context.expired()) {
        std::string why;
        if (!parts_.mailbox->fetch(why)) {
            report_.fetchFailed = true;
            note("fetching mail failed: " + why);
        }
        if (!context.expired())
            forwardFaxes(context);
    }
    // Only a connection this cycle brought up is taken down; one that was found up is left as it
    // was.
    if (report_.dialled)
        parts_.network->disconnect(connection);
    // The line is taken back before faxing out, which sends through the context. Faxes go out only
    // when the modem was found free or nothing was up.
    takeBack.now();
    bool mayFax = view.state == LinkState::NoneUp || view.state == LinkState::OtherFree ||
                  view.state == LinkState::OursFree;
    if (mayFax && !context.expired())
        faxOutMail(context);
}

// Forwards nothing when the rule file is damaged, when there is no "FM" rule or when the server
// has no switch-on moment. Each due fax is mailed in one message to all its addresses. Success
// marks the row forwarded, and failure rewrites its note with one more attempt.
void DeliveryServerCycle::forwardFaxes(console::DeliveryContext& context) {
    RuleBook rules(*parts_.store);
    rules.load();
    if (rules.damaged()) {
        report_.rulesDamaged = true;
        note("the rule file is damaged: nothing forwarded");
        return;
    }
    std::vector<DeliveryRule> list;
    for (const RuleRow& row : rules.rowsOf(RuleKind::FaxToMail))
        list.push_back(row.rule);
    if (list.empty())
        return;
    std::optional<LocalDateTime> begin = parts_.settings->get(setting::ServerBegin);
    if (!begin)
        return;  // switched off: nothing dates from a switch-on
    for (const Forward& forward : forwardsDue(journalRows(*parts_.store), list, *begin)) {
        if (context.expired())
            return;
        std::filesystem::path file = forward.file;
        std::string why;
        bool sent = false;
        std::string extension = lower(file.extension().string());
        // A ".pmx" document (in any case) is sent as a TIFF copy, and without a copy the send
        // counts as a failed attempt. A ".tif" file is sent as it is.
        if (extension == ".pmx") {
            std::optional<std::filesystem::path> tiff =
                parts_.asTiff ? parts_.asTiff(file) : std::nullopt;
            if (tiff)
                file = *tiff;
            else
                why = "the document could not be turned into TIFF";
        }
        if (why.empty())
            sent = parts_.mailbox->send(forward.addresses, file, why);
        // The TIFF copy is deleted whether or not the mail went.
        if (file != forward.file) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        std::string name = forward.file.filename().string();
        if (sent) {
            journal::markForwarded(*parts_.store, forward.row.number, forward.row.bytes);
            ++report_.forwarded;
            note("mailed " + name + " on");
        } else {
            journal::setNote(*parts_.store, forward.row.number, forward.row.bytes,
                             noteAfterFailure(forward.attempts));
            ++report_.forwardsFailed;
            note("mailing " + name + " failed: " + why);
        }
    }
}

// Faxes out mail whose sender passes an "MF" rule's check, under three limits: faxes attempted per
// cycle, pages per fax and faxes per rule address per day. Refused mail gets the refused note, and
// failures get the failed note or one more attempt. Mail that names no rule, or whose rules have
// all reached today's limit, keeps its note as it was and is due again in later cycles.
void DeliveryServerCycle::faxOutMail(console::DeliveryContext& context) {
    RuleBook rules(*parts_.store);
    rules.load();
    if (rules.damaged()) {
        report_.rulesDamaged = true;
        note("the rule file is damaged: nothing faxed");
        return;
    }
    std::vector<DeliveryRule> list;
    for (const RuleRow& row : rules.rowsOf(RuleKind::MailToFax))
        list.push_back(row.rule);
    if (list.empty())
        return;
    std::optional<LocalDateTime> begin = parts_.settings->get(setting::ServerBegin);
    if (!begin)
        return;
    const Settings& settings = *parts_.settings;
    const int perCycle = settings.get(setting::MaxFaxesPerCycle);
    const int maxPages = settings.get(setting::MaxFaxPages);
    const int perDay = settings.get(setting::MaxFaxesPerDay);
    const DailyFaxCount daily(settings.installFolder() / kDailyCountFile);
    const LocalDateTime today = parts_.clock ? parts_.clock->localNow() : SystemClock().localNow();
    const std::string trusted = settings.get(setting::TrustedAuthServId);
    // Counts only faxes that reach sending, so refusals and missing files do not use up the
    // per-cycle limit.
    int attempted = 0;
    for (const MailedFax& mailed : mailedFaxesDue(journalRows(*parts_.store), *begin)) {
        if (context.expired() || attempted >= perCycle)
            return;
        const std::string name = mailed.file.filename().string();
        auto mark = [&](std::string_view text) {
            journal::setNote(*parts_.store, mailed.row.number, mailed.row.bytes, text);
        };
        std::optional<std::string> companion = readSmallFile(mailed.companion);
        if (!companion) {
            // Without the sender's headers nobody can say who sent it: never faxed.
            mark(kFailedNote);
            ++report_.faxesFailed;
            note("faxing " + name + " failed: the mail's headers are missing");
            continue;
        }
        CompanionHeaders headers = readCompanionHeaders(*companion);
        std::string fromLower = lower(headers.from);
        // This is a loose first match: any rule whose address appears anywhere in From, ignoring
        // case. checkSender then makes the exact test.
        std::vector<const DeliveryRule*> related;
        for (const DeliveryRule& rule : list)
            if (fromLower.find(lower(rule.address())) != std::string::npos)
                related.push_back(&rule);
        if (related.empty())
            continue;  // not addressed to the server: the user's own mail
        // Every related rule is checked, and the first refusal is the one reported when none
        // passes.
        Refusal refusal = Refusal::None;
        std::vector<const DeliveryRule*> targets;
        for (const DeliveryRule* rule : related) {
            std::optional<std::string> secret =
                parts_.secretOf ? parts_.secretOf(rule->address()) : std::nullopt;
            Refusal r = checkSender(headers, rule->address(), secret.value_or(""), trusted);
            if (r == Refusal::None)
                targets.push_back(rule);
            else if (refusal == Refusal::None)
                refusal = r;
        }
        if (targets.empty()) {
            mark(kRefusedNote);
            ++report_.refused;
            note("refused " + name + ": " + std::string(refusalText(refusal)));
            continue;
        }
        // A page count that could not be read is 0 and passes this limit.
        if (mailed.pages > maxPages) {
            mark(kRefusedNote);
            ++report_.refused;
            note("refused " + name + ": more than " + std::to_string(maxPages) + " pages");
            continue;
        }
        if (!std::filesystem::exists(mailed.file)) {
            mark(kFailedNote);
            ++report_.faxesFailed;
            note("faxing " + name + " failed: the document is missing");
            continue;
        }
        // A rule past its daily limit waits for tomorrow; the mail stays as it is.
        std::erase_if(targets, [&](const DeliveryRule* rule) {
            return daily.sentToday(rule->address(), today) >= perDay;
        });
        if (targets.empty()) {
            note("not faxed today: " + name + " (the daily limit of " + std::to_string(perDay) +
                 " is reached)");
            continue;
        }
        // The daily count is raised before each send, so a failed send also uses up that address's
        // day. One failed target marks the whole fax as a failed attempt.
        ++attempted;
        bool allSent = true;
        for (const DeliveryRule* rule : targets) {
            daily.addOne(rule->address(), today);
            context.showNumber(rule->number());
            bool sent = context.sendFax(mailed.file.string(), rule->number());
            note((sent ? "faxed " : "faxing failed: ") + name + " to " + rule->number());
            allSent = allSent && sent;
        }
        if (allSent) {
            journal::markForwarded(*parts_.store, mailed.row.number, mailed.row.bytes);
            ++report_.faxed;
        } else {
            mark(noteAfterFailure(mailed.attempts));
            ++report_.faxesFailed;
        }
    }
}

}  // namespace pelmar::delivery
