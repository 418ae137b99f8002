/*
 * Wraps an OpenSSL client connection on an already connected socket. start builds the context and
 * connection, requires TLS 1.2 or later, loads the certificate authorities and sets the name or
 * address the server's certificate must match. handshake, read and write are then called, each
 * turning OpenSSL's result into an Io value through classify. A verification callback copies the
 * server's certificate into State, so peerCertificate and failureReason can describe a refused
 * certificate after a failed handshake.
 */
#include "pelmar/mail/tls_channel.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <optional>

namespace pelmar::mail {

struct TlsChannel::State {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    std::string lastError;
    // The server's own certificate, taken while it is checked: OpenSSL keeps no peer
    // certificate when the check fails, and the user wants to see what was refused.
    std::optional<PeerCertificate> presented;

    // Frees the connection before the context it was made from.
    ~State() {
        if (ssl)
            SSL_free(ssl);
        if (context)
            SSL_CTX_free(context);
    }
};

namespace {

std::string openSslErrors() {
    std::string text;
    // Drains the whole OpenSSL error queue, joining its messages with "; ".
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

std::string nameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    // Prints the name in RFC 2253 form, leaving bytes above 127 unescaped.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string text = size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
    BIO_free(bio);
    return text;
}

std::string timeText(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

PeerCertificate describe(const X509* certificate) {
    return PeerCertificate{nameText(X509_get_subject_name(certificate)),
                           nameText(X509_get_issuer_name(certificate)),
                           timeText(X509_get0_notAfter(certificate))};
}

// Verification callback: notes the server's certificate (depth 0), leaves the verdict as is.
int notePresented(int preverifyOk, X509_STORE_CTX* store) {
    // Only depth 0, the server's own certificate, is recorded; chain certificates pass through
    // with their verdict untouched.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return preverifyOk;
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (ssl && certificate)
        if (auto* state = static_cast<std::optional<PeerCertificate>*>(SSL_get_app_data(ssl)))
            *state = describe(certificate);
    return preverifyOk;
}

bool isIpAddress(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

TlsChannel::TlsChannel() : state_(std::make_unique<State>()) {}
TlsChannel::~TlsChannel() = default;

bool TlsChannel::start(int fd, const std::string& host, const std::string& caFile,
                       std::string* error) {
    auto fail = [&](const std::string& what) {
        // Appends the queued OpenSSL errors, if there are any, to the message.
        if (error)
            *error = what + (ERR_peek_error() ? ": " + openSslErrors() : std::string());
        return false;
    };
    // Clearing the queue first keeps errors from earlier calls out of the message and out of
    // SSL_get_error's verdict.
    ERR_clear_error();
    state_->context = SSL_CTX_new(TLS_client_method());
    if (!state_->context)
        return fail("TLS cannot be set up");
    SSL_CTX_set_min_proto_version(state_->context, TLS1_2_VERSION);
    // SSL_VERIFY_PEER makes a failed certificate check end the handshake; notePresented only
    // records the certificate.
    SSL_CTX_set_verify(state_->context, SSL_VERIFY_PEER, notePresented);
    // Partial writes let write report how much went out, and a moving buffer lets a retried write
    // pass a different address for the same bytes.
    SSL_CTX_set_mode(state_->context,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // An empty caFile uses the system's default authorities.
    bool loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(state_->context) == 1
                                 : SSL_CTX_load_verify_locations(state_->context, caFile.c_str(),
                                                                 nullptr) == 1;
    if (!loaded)
        return fail("the certificate authorities cannot be read" +
                    (caFile.empty() ? std::string() : " from " + caFile));
    state_->ssl = SSL_new(state_->context);
    if (!state_->ssl || SSL_set_fd(state_->ssl, fd) != 1)
        return fail("TLS cannot be set up");
    SSL_set_app_data(state_->ssl, &state_->presented);
    // A numeric address is matched against the certificate's IP entries. A name is sent as SNI and
    // matched against the certificate's host names.
    if (isIpAddress(host)) {
        X509_VERIFY_PARAM* param = SSL_get0_param(state_->ssl);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return fail("the server's address cannot be checked");
    } else {
        if (SSL_set_tlsext_host_name(state_->ssl, host.c_str()) != 1 ||
            SSL_set1_host(state_->ssl, host.c_str()) != 1)
            return fail("the server's name cannot be checked");
    }
    // Only marks the connection as a client; the handshake itself happens in handshake.
    SSL_set_connect_state(state_->ssl);
    return true;
}

TlsChannel::Io TlsChannel::classify(int result) {
    switch (SSL_get_error(state_->ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return Io::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Io::WantWrite;
        case SSL_ERROR_ZERO_RETURN:
            return Io::Closed;
        case SSL_ERROR_SYSCALL:
            state_->lastError = openSslErrors();
            // A system error with an empty queue is reported as the connection having closed.
            if (state_->lastError.empty())
                state_->lastError = "the connection was closed";
            return Io::Failed;
        default:
            state_->lastError = openSslErrors();
            return Io::Failed;
    }
}

TlsChannel::Io TlsChannel::handshake() {
    ERR_clear_error();
    int result = SSL_do_handshake(state_->ssl);
    if (result == 1)
        return Io::Done;
    Io io = classify(result);
    // A clean close during the handshake counts as a failure.
    return io == Io::Closed ? Io::Failed : io;
}

bool TlsChannel::certificateRefused() const {
    return state_->ssl && SSL_get_verify_result(state_->ssl) != X509_V_OK;
}

std::optional<PeerCertificate> TlsChannel::peerCertificate() const {
    if (!state_->ssl)
        return std::nullopt;
    // Prefers the certificate of a completed handshake, and falls back to the one noted during
    // verification.
    if (const X509* certificate = SSL_get0_peer_certificate(state_->ssl))
        return describe(certificate);
    return state_->presented;
}

std::string TlsChannel::failureReason() const {
    // A refused certificate is explained by its verification error. Otherwise the last recorded
    // OpenSSL error is given, or a generic message when there is none.
    if (certificateRefused())
        return X509_verify_cert_error_string(SSL_get_verify_result(state_->ssl));
    return state_->lastError.empty() ? "TLS handshake failed" : state_->lastError;
}

TlsChannel::Io TlsChannel::read(char* buffer, std::size_t capacity, std::size_t& got) {
    ERR_clear_error();
    // got is zeroed first, so a failed call reports no bytes.
    got = 0;
    int result = SSL_read_ex(state_->ssl, buffer, capacity, &got);
    return result == 1 ? Io::Done : classify(result);
}

TlsChannel::Io TlsChannel::write(std::string_view bytes, std::size_t& written) {
    ERR_clear_error();
    written = 0;
    int result = SSL_write_ex(state_->ssl, bytes.data(), bytes.size(), &written);
    return result == 1 ? Io::Done : classify(result);
}

void TlsChannel::shutdown() {
    if (state_->ssl)
        SSL_shutdown(state_->ssl);
}

}  // namespace pelmar::mail
