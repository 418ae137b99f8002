// The flat mail operations the programs call: the background POP3 and SMTP workers (at most one
// of each at a time, each on its own thread), their running state and last result, one
// process-wide socket, and uuencoding of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "pelmar/mail/uuencode.h"

namespace pelmar::mail {

// 1: a POP3 worker was started; 0: one is still running. The account's transport (POP3Port,
// POP3Security, CAFile, AllowPlainLoopback) comes from the settings; port 110 or 0 means the
// account's port.
int GetMailAuto(std::string_view server, int port, std::string_view user, std::string_view password,
                std::string_view subjectFilter);
// 1: an SMTP worker was started; 0: one is still running. Port 25 or 0 means the account's
// port; SMTPUser and its password log in.
int SendMailAuto(std::string_view server, int port, std::string_view sender,
                 std::string_view recipient, std::string_view subject, std::string_view body,
                 std::string_view attachmentPath);
bool IsInThreadRunning();
bool IsOutThreadRunning();
// How far the running (or last) worker has come, in bytes: of the message being fetched, of
// the fax file being sent; for a window to show while it waits.
struct WorkerProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};
WorkerProgress InWorkerProgress();
WorkerProgress OutWorkerProgress();

enum class WorkerOutcome { None, Stored, Left, Sent, Failed };
struct WorkerResult {
    WorkerOutcome outcome = WorkerOutcome::None;
    std::string text;  // in the suite's language: what was stored, or why it failed
};
WorkerResult LastInResult();
WorkerResult LastOutResult();
// Stops a running worker's waits at once (it ends without deleting more mail).
void CancelMailWorkers();

// Connects the process-wide socket: 10 connected; 1 the name did not resolve; 3 the
// connection failed (or unencrypted to another computer); 4 TLS failed.
int SockConnect(std::string_view host, int port);
// Sends every byte; the count sent (less only when the connection failed).
std::size_t SockSend(std::span<const char> bytes);
// Bytes received (0 when the peer closed), or 10000 + errno when the receive failed.
long SockGet(std::span<char> buffer);
void SockClose();

// Writes the uuencoded file to "~mlat.bin" in the work folder: 1, or 0 when the file cannot be
// read or the work file cannot be written.
int AtEncode(const std::filesystem::path& file, const Progress& progress = {});
// Decodes the first uuencoded block of `text` into `output` (replacing it whole): 1, or 0 when
// the block is missing, damaged or cut short.
int AtDecode(std::string_view text, const std::filesystem::path& output,
             const Progress& progress = {});

}  // namespace pelmar::mail
