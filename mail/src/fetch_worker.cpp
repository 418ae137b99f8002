/*
 * Fetches fax attachments from a POP3 mailbox into InBox. Fetcher::run clears left-over temporary
 * files, logs in, and walks the messages by number: each is checked against the seen list, its
 * size and the subject filter, retrieved into a work file, parsed from a memory map, and its fax
 * attachments decoded into incoming files. storeFaxes reserves names, records the mail as Stored
 * in the seen list before placing and journalling the files, and only then is the message deleted
 * on the server; damaged mail or mail without a fax is marked Left and kept. A later run that
 * finds a Stored entry finishes or redoes that work, and a test hook is told each stage reached.
 */
#include <mutex>
#include <set>

#include "pelmar/mail/attachment_store.h"
#include "pelmar/mail/mail_journal.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/mapped_file.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/pop3_session.h"
#include "pelmar/mail/seen_list.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/platform/data_paths.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

std::mutex hookMutex;
std::function<void(FetchStage)> stageHook;

// The hook is copied under the lock and called outside it, so a hook that installs another hook
// does not deadlock on the mutex.
void reach(FetchStage stage) {
    std::function<void(FetchStage)> hook;
    {
        std::lock_guard guard(hookMutex);
        hook = stageHook;
    }
    if (hook)
        hook(stage);
}

// From, Subject and, when present, Authentication-Results lines ended by CR LF, a blank line, then
// the mail's text.
std::string companionText(const ParsedMail& mail) {
    std::string text = "From: " + companionSender(mail.from) + "\r\n";
    text += "Subject: " + mail.subject + "\r\n";
    if (!mail.authenticationResults.empty())
        text += "Authentication-Results: " + mail.authenticationResults + "\r\n";
    text += "\r\n";
    text += mail.text;
    return text;
}

// A fax attachment decoded into InBox under a temporary name, and the name it is to be kept as.
struct IncomingFax {
    // The kept name from faxNameFor, e.g. "Scan.tif"; reserve may still number it.
    std::string name;
    // Deleted from InBox by its destructor unless place moves it.
    IncomingFile file;
};

class Fetcher {
  public:
    // The subject filter is folded once here and each subject is folded the same way before the
    // search; an empty filter takes every message.
    Fetcher(const MailAccount& account, const std::string& filter, const WorkerContext& context)
        : account_(account),
          filter_(foldForMatch(filter)),
          context_(context),
          connection_(context.timeouts, context.cancelFd),
          session_(connection_, context.trace),
          store_(context.installFolder / names::kInBox),
          seen_(context.installFolder / names::kMailSeenFile) {}

    // A MailError tests true on success, so mailbox() runs only after a successful login, and the
    // connection is closed here only when the whole session succeeded.
    FetchResult run() {
        IncomingFile::removeLeftOvers(context_.installFolder / names::kWorkFolder);
        IncomingFile::removeLeftOvers(context_.installFolder / names::kInBox);
        if ((result_.error = session_.open(account_.endpoint, account_.user, account_.password)))
            result_.error = mailbox();
        if (!result_.error)
            connection_.close();
        return result_;
    }

  private:
    void trace(const std::string& line) {
        if (context_.trace)
            context_.trace(line);
    }

    // STAT, UIDL, LIST, the seen list, then each message in order. A refused UIDL is tolerated:
    // ids_ stays empty and no message gets a seen entry. An empty mailbox just quits.
    MailError mailbox() {
        MailboxStatus status;
        if (MailError stat = session_.stat(status); !stat)
            return stat;
        if (status.messages == 0)
            return session_.quit();
        if (MailError ids = session_.uidl(ids_); !ids && ids.failure != MailFailure::ServerRefused)
            return ids;
        if (MailError sizes = session_.list(sizes_); !sizes)
            return sizes;
        if (Status loaded = seen_.load(); !loaded)
            return mailError(MailFailure::LocalError, loaded.message());
        for (int n = 1; n <= status.messages; ++n) {
            if (MailError one = message(n); !one)
                return one;
        }
        // POP3 deletions take effect at QUIT, so only after it succeeds is the seen list pruned,
        // given the uids the server listed and those deleted this session; its result is ignored.
        MailError quit = session_.quit();
        if (quit) {
            std::set<std::string> present;
            for (const auto& [n, uid] : ids_)
                present.insert(uid);
            (void)seen_.prune(present, deleted_);
        }
        return quit;
    }

    // Handles message n; an error return ends the session (the connection is unusable).
    MailError message(int n) {
        // Without a uid the message has no seen entry and is judged afresh each run.
        std::string uid = ids_.count(n) ? ids_[n] : std::string();
        const SeenEntry* entry = uid.empty() ? nullptr : seen_.find(uid);
        // Left: an earlier run chose to keep it, so it is counted and not downloaded again.
        if (entry && entry->state == SeenEntry::State::Left) {
            ++result_.left;
            return MailError::success();
        }
        // Stored: an earlier run stopped after recording its files. Finished deletes the message,
        // Failed keeps it, and ReadAgain falls through so the mail is fetched anew.
        if (entry && entry->state == SeenEntry::State::Stored) {
            Earlier earlier = finishEarlierRun(uid, *entry);
            if (earlier == Earlier::Finished)
                return dele(n, uid);
            if (earlier == Earlier::Failed) {
                ++result_.failed;
                return MailError::success();
            }
        }
        // A size missing from LIST counts as 0 and passes the limit; a message over
        // kMaxFetchedMailBytes is kept without a seen entry, so it is checked again next run.
        std::uint64_t size = sizes_.count(n) ? sizes_[n] : 0;
        if (size > kMaxFetchedMailBytes) {
            trace("message " + std::to_string(n) + " is larger than 32 MB: left on the server");
            ++result_.left;
            return MailError::success();
        }
        std::string headers;
        if (MailError got = session_.headers(n, headers); !got)
            return skipped(got);
        // Only the headers from TOP are parsed here; a subject without the filter text skips the
        // message without counting it.
        if (!filter_.empty()) {
            ParsedMail head = parseMail(headers);
            if (foldForMatch(head.subject).find(filter_) == std::string::npos)
                return MailError::success();
        }
        connection_.allowBytes(size);
        IncomingFile work;
        bool kept = true;
        // kept false means the local work file failed: counted as failed and the session goes on;
        // other failures go through skipped.
        if (MailError got = retrieveToWorkFile(n, size, work, kept); !got) {
            if (kept)
                return skipped(got);
            ++result_.failed;  // the work file could not be written: the mail stays
            return MailError::success();
        }
        // The work file is ours alone (an exclusive temporary name), so nobody shortens it
        // while it is mapped.
        MappedFile text;
        std::string error;
        if (!text.open(work.path(), &error)) {
            trace("the mail cannot be read back, it stays on the server: " + error);
            ++result_.failed;
            return MailError::success();
        }
        // The callback releases mapped pages as the parser advances, so the whole mail need not
        // stay resident.
        ParsedMail mail = parseMail(text.text(), [&] { text.releaseResident(); });
        if (mail.damaged) {
            trace("message " + std::to_string(n) + " left on the server: " + mail.problem);
            return leave(uid);
        }
        std::vector<IncomingFax> faxes;
        for (const MailAttachment& attachment : mail.attachments) {
            std::optional<std::string> name = faxNameFor(attachment.name);
            if (!name)
                continue;
            // One incoming file per fax-named attachment; if one fails, the mail is counted failed
            // and files already decoded are deleted by their destructors.
            IncomingFax fax{*name, {}};
            if (Status decoded = decodeInto(attachment, fax.file, text); !decoded) {
                trace("the fax could not be stored, the mail stays on the server: " +
                      decoded.message());
                ++result_.failed;
                return MailError::success();
            }
            // A decoded file that does not read as its kind is not kept and its destructor unlinks
            // it.
            if (isFaxDocumentFile(fax.file.path(), fax.name))
                faxes.push_back(std::move(fax));
        }
        text.releaseResident();
        if (faxes.empty()) {
            trace("message " + std::to_string(n) + " holds no fax: left on the server");
            return leave(uid);
        }
        // On failure storeFaxes has undone its work; the mail stays on the server to be tried
        // again.
        if (!storeFaxes(uid, mail, faxes)) {
            ++result_.failed;
            return MailError::success();
        }
        return dele(n, uid);
    }

    // RETR into a work file in "TFD", unstuffed, as the lines arrive.
    // `kept` turns false when the work file could not be made or written.
    MailError retrieveToWorkFile(int n, std::uint64_t size, IncomingFile& work, bool& kept) {
        // Lines arrive without their ends and CR LF is put back, so the work file holds the mail
        // with CR LF lines. Text is buffered up to 64 KiB; a failed flush returns false from the
        // line callback, which stops RETR.
        fs::path folder = context_.installFolder / names::kWorkFolder;
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        if (Status made = work.create(folder); !made) {
            trace("the mail cannot be kept for reading, it stays on the server: " + made.message());
            kept = false;
            return mailError(MailFailure::LocalError, made.message());
        }
        constexpr std::size_t kFlushAt = 64 * 1024;
        std::string pending;
        std::uint64_t done = 0;
        Status written = Status::success();
        auto flush = [&] {
            written = work.append(pending);
            pending.clear();
            // min keeps the reported value at or under size when more bytes arrive than LIST gave.
            if (written && context_.progress)
                context_.progress(std::min(done, size), size);
            return written.ok();
        };
        MailError got = session_.retrieve(
            n,
            [&](std::string_view line) {
                pending += line;
                pending += "\r\n";
                done += line.size() + 2;
                return pending.size() < kFlushAt || flush();
            },
            kMaxFetchedMailBytes);
        // After a complete RETR the rest is flushed and the file finished without fsync; either
        // failure becomes a LocalError carrying the write message.
        if (got && (!flush() || !(written = work.finish(false))))
            got = mailError(MailFailure::LocalError, written.message());
        if (!got) {
            // A failure while written is still ok came from the server or connection, so kept
            // stays true and the caller sends it through skipped.
            kept = written.ok();
            if (!written)
                trace("the mail cannot be kept for reading, it stays on the server: " +
                      written.message());
            return got;
        }
        if (context_.progress)
            context_.progress(size, size);
        reach(FetchStage::Retrieved);
        return got;
    }

    // Decodes an attachment into a temporary file in InBox.
    Status decodeInto(const MailAttachment& attachment, IncomingFile& file,
                      const MappedFile& text) {
        fs::path inbox = context_.installFolder / names::kInBox;
        std::error_code ignored;
        fs::create_directories(inbox, ignored);
        if (Status made = file.create(inbox); !made)
            return made;
        Status written = Status::success();
        std::uint64_t sinceRelease = 0;
        // Every 256 KiB of decoded output the mapped mail pages are released, keeping memory
        // bounded for large attachments.
        bool decoded = decodeAttachment(attachment, [&](std::string_view bytes) {
            written = file.append(bytes);
            if ((sinceRelease += bytes.size()) >= 256 * 1024) {
                sinceRelease = 0;
                text.releaseResident();
            }
            return written.ok();
        });
        // The write error is checked first: a sink that returns false also makes decoding report
        // false, and the write message says more.
        if (!written)
            return written;
        if (!decoded)
            return Status::failure("the attachment does not decode");
        return file.finish();
    }

    // Only these two failures keep the message and let the session go on; any other failure is
    // returned and ends the session.
    MailError skipped(const MailError& error) {
        // -ERR to TOP or RETR, or a message over the limit: that message stays.
        if (error.failure == MailFailure::ServerRefused ||
            error.failure == MailFailure::LocalError) {
            ++result_.left;
            return MailError::success();
        }
        return error;
    }

    MailError leave(const std::string& uid) {
        ++result_.left;
        // Without a uid nothing is recorded, so the message is judged again next run; put's result
        // is ignored.
        if (!uid.empty())
            (void)seen_.put(uid, SeenEntry{SeenEntry::State::Left, {}});
        return MailError::success();
    }

    MailError dele(int n, const std::string& uid) {
        // A refused DELE is not an error, the message just stays; a deleted uid goes into deleted_
        // for the prune after QUIT.
        MailError deleted = session_.dele(n);
        if (!deleted)
            return deleted.failure == MailFailure::ServerRefused ? MailError::success() : deleted;
        if (!uid.empty())
            deleted_.insert(uid);
        reach(FetchStage::Deleted);
        return MailError::success();
    }

    bool storeFaxes(const std::string& uid, const ParsedMail& mail,
                    std::vector<IncomingFax>& faxes) {
        std::vector<StoredFax> reserved;
        // Releases every reserved pair, filled or not, and forgets the seen entry, so the mail is
        // fetched again on a later run.
        auto undo = [&](const std::string& why) {
            for (const StoredFax& names : reserved)
                store_.release(names);
            if (!uid.empty())
                (void)seen_.forget(uid);
            trace("the fax could not be stored, the mail stays on the server: " + why);
            return false;
        };
        for (const IncomingFax& fax : faxes) {
            std::string error;
            std::optional<StoredFax> names = store_.reserve(fax.name, &error);
            if (!names)
                return undo(error);
            reserved.push_back(*names);
        }
        // The Stored entry lists document and companion paths in pairs and is written before
        // anything is placed, so a run that stops part way leaves a record finishEarlierRun can
        // act on.
        if (!uid.empty()) {
            SeenEntry entry{SeenEntry::State::Stored, {}};
            for (const StoredFax& names : reserved) {
                entry.files.push_back(names.file);
                entry.files.push_back(names.companion);
            }
            if (Status listed = seen_.put(uid, entry); !listed)
                return undo(listed.message());
        }
        // The same companion text goes beside every fax of the mail.
        std::string companion = companionText(mail);
        for (std::size_t i = 0; i < faxes.size(); ++i)
            if (Status written = store_.place(reserved[i], faxes[i].file, companion); !written)
                return undo(written.message());
        reach(FetchStage::FileStored);
        // Each placed document gets a mail-fetched journal record stamped with local time; a
        // journal failure undoes the whole mail.
        for (const StoredFax& names : reserved) {
            Status journalled = appendMailRecord(
                context_.installFolder,
                records::journal::mailFetchedEvent(names.file.string(), processClock().localNow()),
                context_.style);
            if (!journalled)
                return undo(journalled.message());
        }
        result_.stored += static_cast<int>(reserved.size());
        reach(FetchStage::Journalled);
        return true;
    }

    // A run that stopped after storing this mail: journals what it stored and did not
    // journal. When its files are not whole they are removed and the mail is read again.
    enum class Earlier { Finished, ReadAgain, Failed };
    // Entries are pairs, the document at an even index and its companion after it. A journalled
    // document is skipped and one that reads as a fax is journalled now; the first that does not
    // read whole removes every pair not journalled and forgets the entry. E.g. [a.pmx, a.txt,
    // b.tif, b.txt] with a journalled and b damaged: b.tif and b.txt go, a stays.
    Earlier finishEarlierRun(const std::string& uid, const SeenEntry& entry) {
        std::vector<fs::path> files = entry.files;
        for (std::size_t i = 0; i + 1 < files.size(); i += 2) {
            if (journalHolds(context_.installFolder, files[i]))
                continue;
            if (!isFaxDocumentFile(files[i], files[i].filename().string())) {
                for (std::size_t k = 0; k + 1 < files.size(); k += 2) {
                    if (journalHolds(context_.installFolder, files[k]))
                        continue;
                    fs::remove(files[k]);
                    fs::remove(files[k + 1]);
                }
                (void)seen_.forget(uid);
                return Earlier::ReadAgain;
            }
            Status journalled = appendMailRecord(
                context_.installFolder,
                records::journal::mailFetchedEvent(files[i].string(), processClock().localNow()),
                context_.style);
            if (!journalled) {
                trace("the journal cannot be written: " + journalled.message());
                return Earlier::Failed;
            }
            // Files journalled here count as stored in this run's result.
            ++result_.stored;
        }
        return Earlier::Finished;
    }

    const MailAccount& account_;
    std::string filter_;
    const WorkerContext& context_;
    MailConnection connection_;
    Pop3Session session_;
    AttachmentStore store_;
    SeenList seen_;
    FetchResult result_;
    // Message number to uid from UIDL; empty when UIDL was refused.
    std::map<int, std::string> ids_;
    // Message number to size from LIST.
    std::map<int, std::uint64_t> sizes_;
    // Uids deleted in this session, handed to prune after QUIT.
    std::set<std::string> deleted_;
};

}  // namespace

void setFetchStageHookForTesting(std::function<void(FetchStage)> hook) {
    std::lock_guard guard(hookMutex);
    stageHook = std::move(hook);
}

// A new Fetcher for each call, run once; the result carries the stored, left and failed counts and
// the session error.
FetchResult fetchFaxMail(const MailAccount& account, const std::string& subjectFilter,
                         const WorkerContext& context) {
    Fetcher fetcher(account, subjectFilter, context);
    return fetcher.run();
}

}  // namespace pelmar::mail
