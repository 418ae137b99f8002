/*
 * Exposes the mail features as flat functions: two background workers (one fetches fax mail, one
 * sends it), a single raw connection for callers that speak the protocol themselves, and uuencode
 * helpers for attachment files. All shared state lives in one process-wide MailState, created on
 * first use and never freed. Its mutex guards thread start, the stored results and the raw socket.
 * A caller starts a worker with GetMailAuto or SendMailAuto, polls IsInThreadRunning or
 * InWorkerProgress, then reads LastInResult or LastOutResult. CancelMailWorkers signals the
 * eventfd handed to every worker's context.
 */
#include "pelmar/mail/mail_exports.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "pelmar/mail/attachment_store.h"
#include "pelmar/mail/mail_socket.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/settings.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

// One background job slot. running is set before the thread starts and cleared only after result
// is stored. done and total are written by the worker's progress callback and read without the
// mutex.
struct Worker {
    std::thread thread;
    std::atomic<bool> running{false};
    WorkerResult result;
    std::atomic<std::uint64_t> done{0}, total{0};
};

// in fetches and out sends. cancelFd is shared by both, so one cancel reaches both. socket is the
// single connection behind the Sock* functions.
struct MailState {
    std::mutex mutex;
    Worker in, out;
    int cancelFd = -1;
    std::unique_ptr<MailConnection> socket;
};

MailState& state() {
    // Allocated once by a thread-safe static initialiser and never deleted, so no destructor runs
    // at exit while a worker thread may still refer to it. If eventfd fails, cancelFd stays -1 and
    // connections poll only their socket.
    static MailState* instance = [] {
        auto* s = new MailState;
        s->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return s;
    }();
    return *instance;
}

// Any language setting other than English gives Russian.
records::journal::JournalStyle styleOf(const Settings& settings) {
    return {settings.english() ? records::journal::Language::English
                               : records::journal::Language::Russian,
            settings.dateOrder()};
}

// The worker's context with its progress kept for the windows to show.
WorkerContext contextFor(const Settings& settings, Worker& worker) {
    // Cleared before the worker starts, so the window never shows the previous run's counts.
    worker.done = 0;
    worker.total = 0;
    WorkerContext context;
    context.installFolder = settings.installFolder();
    context.style = styleOf(settings);
    context.cancelFd = state().cancelFd;
    // Captures the worker by reference, which stays valid because the Worker sits inside the
    // never-freed MailState.
    context.progress = [&worker](std::uint64_t done, std::uint64_t total) {
        worker.total = total;
        worker.done = done;
    };
    return context;
}

Endpoint endpointOf(const Settings& settings, std::string_view host, int port,
                    const IntSetting& portSetting, const TextSetting& securitySetting,
                    int legacyPort) {
    Endpoint endpoint;
    endpoint.host = std::string(host);
    // A port of 0 or the protocol's old default (the callers pass 110 for POP3 and 25 for SMTP) is
    // replaced by the configured port. For example, GetMailAuto(host, 110, ...) uses the POP3Port
    // setting, while 1110 is kept as given. Unknown security text falls back to implicit TLS.
    endpoint.port = static_cast<std::uint16_t>(
        port == 0 || port == legacyPort ? settings.get(portSetting) : port);
    endpoint.security = securityFromText(settings.get(securitySetting)).value_or(Security::Tls);
    endpoint.caFile = settings.get(setting::CAFile);
    endpoint.allowPlainLoopback = settings.get(setting::AllowPlainLoopback) == 1;
    return endpoint;
}

// Starts `job` on the worker's thread unless the last one still runs.
template <typename Job>
int startWorker(Worker& worker, Job job) {
    // Holding the mutex makes the running check and the thread start one step against other
    // callers and against a finishing thread storing its result.
    std::lock_guard guard(state().mutex);
    if (worker.running)
        return 0;
    // A finished thread must be joined before a new std::thread is assigned, since assigning over
    // a joinable thread calls std::terminate.
    if (worker.thread.joinable())
        worker.thread.join();
    // Drains a pending cancel so a cancel meant for an earlier run does not stop this one. The
    // eventfd is non-blocking, so the read returns at once when nothing is pending.
    uint64_t drained = 0;
    (void)::read(state().cancelFd, &drained, sizeof drained);
    worker.running = true;
    // The job is moved into the thread. running is cleared only after the result is stored under
    // the mutex, so once the running check reads false, the Last*Result call returns this run's
    // result.
    worker.thread = std::thread([&worker, job = std::move(job)]() mutable {
        WorkerResult result = job();
        {
            std::lock_guard resultGuard(state().mutex);
            worker.result = std::move(result);
        }
        worker.running = false;
    });
    return 1;
}

}  // namespace

int GetMailAuto(std::string_view server, int port, std::string_view user, std::string_view password,
                std::string_view subjectFilter) {
    Settings settings = Settings::forCurrentUser();
    MailAccount account{
        endpointOf(settings, server, port, setting::POP3Port, setting::POP3Security, 110),
        std::string(user), std::string(password)};
    // Checked before contextFor, because contextFor resets the progress counters and would wipe a
    // running fetch's progress. startWorker checks again under the mutex.
    if (state().in.running)
        return 0;
    WorkerContext context = contextFor(settings, state().in);
    bool russian = !settings.english();
    return startWorker(
        state().in, [account, context, filter = std::string(subjectFilter), russian]() {
            FetchResult fetched = fetchFaxMail(account, filter, context);
            WorkerResult result;
            // MailError converts to true on success, so a false error is a failed session. A
            // single fax that could not be stored also fails the run, even when other faxes were
            // stored.
            if (!fetched.error) {
                result.outcome = WorkerOutcome::Failed;
                result.text = mailErrorText(fetched.error, russian);
            } else if (fetched.failed > 0) {
                result.outcome = WorkerOutcome::Failed;
                result.text =
                    russian ? "Факс из письма не сохранён; письмо оставлено на сервере"
                            : "A fax from a mail was not stored; the mail stays on the server";
            } else {
                // Stored when at least one fax was stored, otherwise Left. For example, stored 2
                // and left 1 give the text "Faxes stored: 2, mail left: 1" in English.
                result.outcome = fetched.stored > 0 ? WorkerOutcome::Stored : WorkerOutcome::Left;
                result.text = (russian ? "Сохранено факсов: " : "Faxes stored: ") +
                              std::to_string(fetched.stored) +
                              (russian ? ", оставлено писем: " : ", mail left: ") +
                              std::to_string(fetched.left);
            }
            return result;
        });
}

int SendMailAuto(std::string_view server, int port, std::string_view sender,
                 std::string_view recipient, std::string_view subject, std::string_view body,
                 std::string_view attachmentPath) {
    Settings settings = Settings::forCurrentUser();
    // The SMTP login comes from the settings, not from the arguments. A missing password becomes
    // an empty one.
    MailAccount account{
        endpointOf(settings, server, port, setting::SMTPPort, setting::SMTPSecurity, 25),
        settings.get(setting::SMTPUser), settings.get(setting::SMTPPW).value_or("")};
    if (state().out.running)
        return 0;
    WorkerContext context = contextFor(settings, state().out);
    SendJob job;
    job.from = std::string(sender);
    job.recipients = {std::string(recipient)};
    job.subject = std::string(subject);
    job.text = std::string(body);
    job.file = fs::path(std::string(attachmentPath));
    // Any encoding setting other than exactly "uuencode" gives MIME.
    job.encoding = settings.get(setting::AttachmentEncoding) == "uuencode"
                       ? AttachmentEncoding::Uuencode
                       : AttachmentEncoding::Mime;
    bool russian = !settings.english();
    return startWorker(state().out, [account, context, job, russian]() {
        SendResult sent = sendFaxMail(account, job, context);
        WorkerResult result;
        result.outcome = sent.error ? WorkerOutcome::Sent : WorkerOutcome::Failed;
        result.text =
            sent.error ? (russian ? "Передан" : "Sent") : mailErrorText(sent.error, russian);
        return result;
    });
}

// Read without the mutex. Each counter is atomic, but the pair may come from two different
// progress calls.
WorkerProgress InWorkerProgress() {
    return {state().in.done, state().in.total};
}

WorkerProgress OutWorkerProgress() {
    return {state().out.done, state().out.total};
}

bool IsInThreadRunning() {
    return state().in.running;
}
bool IsOutThreadRunning() {
    return state().out.running;
}

// Copies the result under the mutex, so it cannot be read while the finishing thread writes it.
WorkerResult LastInResult() {
    std::lock_guard guard(state().mutex);
    return state().in.result;
}

WorkerResult LastOutResult() {
    std::lock_guard guard(state().mutex);
    return state().out.result;
}

// Adds 1 to the shared eventfd counter. Every poll on it then sees POLLIN until startWorker drains
// it, so any connection waiting on it returns Cancelled. A failed write is ignored.
void CancelMailWorkers() {
    uint64_t one = 1;
    (void)::write(state().cancelFd, &one, sizeof one);
}

int SockConnect(std::string_view host, int port) {
    Settings settings = Settings::forCurrentUser();
    Endpoint endpoint;
    endpoint.host = std::string(host);
    endpoint.port = static_cast<std::uint16_t>(port);
    endpoint.caFile = settings.get(setting::CAFile);
    endpoint.allowPlainLoopback = settings.get(setting::AllowPlainLoopback) == 1;
    // Implicit TLS, unless plain is allowed to this computer and the port is not a TLS port.
    endpoint.security =
        endpoint.allowPlainLoopback && port != 995 && port != 465 ? Security::Plain : Security::Tls;
    // Constructed without arguments, so it uses the header's default timeouts and cancel
    // descriptor.
    auto connection = std::make_unique<MailConnection>();
    MailError connected = connection->connect(endpoint);
    // PlainRefused means plain text was chosen but the name resolved to an address that is not
    // loopback, so the connection is retried with TLS.
    if (connected.failure == MailFailure::PlainRefused) {
        endpoint.security = Security::Tls;
        connected = connection->connect(endpoint);
    }
    // The previous socket is dropped whatever the outcome, so after a failed connect SockSend
    // returns 0 and SockGet reports ENOTCONN.
    std::lock_guard guard(state().mutex);
    state().socket.reset();
    // Only a successful connect keeps the connection, returning 10. For the other failures, the
    // code depends on the failure kind and, in the default case, on whether the connection still
    // reports itself open.
    switch (connected.failure) {
        case MailFailure::None:
            state().socket = std::move(connection);
            return 10;
        case MailFailure::UnresolvedName:
            return 1;
        case MailFailure::CertificateRefused:
            return 4;
        default:
            return connection->open() ? 4 : 3;
    }
}

// Returns the full size or 0. A failure partway through returns 0 even though some bytes went out.
// The mutex is held for the whole send, so SockClose waits until it finishes or times out.
std::size_t SockSend(std::span<const char> bytes) {
    std::lock_guard guard(state().mutex);
    if (!state().socket)
        return 0;
    MailError sent = state().socket->sendAll(std::string_view(bytes.data(), bytes.size()));
    return sent ? bytes.size() : 0;
}

// Returns the bytes read (at most buffer.size()), 0 when the server closed the connection, or
// 10000 plus an errno value. That errno is ENOTCONN with no socket, ETIMEDOUT when the reply
// deadline passed, and ECONNRESET for every other failure, cancel included.
long SockGet(std::span<char> buffer) {
    std::lock_guard guard(state().mutex);
    if (!state().socket)
        return 10000 + ENOTCONN;
    std::size_t got = 0;
    MailError received = state().socket->readSome(buffer, got);
    if (!received)
        return 10000 + (received.failure == MailFailure::ServerSilent ? ETIMEDOUT : ECONNRESET);
    return static_cast<long>(got);
}

void SockClose() {
    std::lock_guard guard(state().mutex);
    state().socket.reset();
}

// Reads the whole file into memory. It then writes the uuencoded form, carrying the source path as
// its name, to the fixed file ~mlat.bin in the install's work folder.
int AtEncode(const fs::path& file, const Progress& progress) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 0;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // bad() rather than fail(): reaching end of file is the normal end of this read, and only
    // bad() means a read error.
    if (in.bad())
        return 0;
    fs::path work = Settings::forCurrentUser().installFolder() / names::kWorkFolder / "~mlat.bin";
    return writeFileWhole(work, uuencode(bytes, file.string(), progress)) ? 1 : 0;
}

int AtDecode(std::string_view text, const fs::path& output, const Progress& progress) {
    // A block that still has its begin line yields its bytes directly. Otherwise the body-only
    // decoder below is tried.
    std::optional<UuBlock> block = uudecode(text, nullptr, nullptr, progress);
    if (!block) {
        // The text may start after the "begin" line, as the workers once passed it.
        std::optional<std::string> bytes = uudecodeBody(text, nullptr, nullptr, progress);
        if (!bytes)
            return 0;
        return writeFileWhole(output, *bytes) ? 1 : 0;
    }
    return writeFileWhole(output, block->bytes) ? 1 : 0;
}

}  // namespace pelmar::mail
