/*
 * Builds TLS contexts from PEM files, keeps them in a process-wide cache, and makes a self-signed
 * certificate and key where a host has neither. A context is looked up by its paths and pass
 * phrase, and reused only while the stamps of its three files still match; otherwise a fresh one
 * is loaded and takes over the entry. The cache and the making of files each have a lock of their
 * own.
 */
#include "engine/services/SslContext.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Format.h"
#include "shared/records/ProxyStrings.h"

namespace {

constexpr int kKeyBits = 2048;
constexpr long kCertificateDays = 3650;

// What identifies a file's content cheaply: a replaced or rewritten file differs.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileStamp Of(const std::string& path) {
        FileStamp stamp;
        struct stat info {};
        // An empty path and a file that cannot be examined both give the default stamp. Two such
        // stamps are equal, so a file that is not configured never forces a reload.
        if (path.empty() || stat(path.c_str(), &info) != 0) return stamp;
        stamp.exists = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct CachedContext {
    // Shared, so connections that still use a replaced context keep it alive until they end.
    std::shared_ptr<SSL_CTX> context;
    FileStamp certificate, key, verifyLocations;
};

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, CachedContext>& Cache() {
    static std::map<std::string, CachedContext> cache;
    return cache;
}

// Every early return frees the partly filled context through the shared pointer's deleter.
std::shared_ptr<SSL_CTX> Load(const SslFiles& files, const CSslContext::Log& log) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
    if (!context) {
        log(LoadProxyString(IDS_SSL_UNAVAILABLE));
        return nullptr;
    }
    // The certificate goes in before the key: the library then checks that the two belong
    // together, and a key of another certificate fails to load.
    SSL_CTX* ctx = context.get();
    if (!files.certificate.empty() &&
        SSL_CTX_use_certificate_file(ctx, files.certificate.c_str(), SSL_FILETYPE_PEM) != 1) {
        log(Format(LoadProxyString(IDS_SSL_CERTIFICATE_NOT_LOADED).c_str(), files.certificate.c_str()));
        return nullptr;
    }
    SSL_CTX_set_default_passwd_cb(ctx, CSslContext::PassPhraseCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<char*>(files.passPhrase.c_str()));
    bool keyLoaded =
        files.key.empty() || SSL_CTX_use_PrivateKey_file(ctx, files.key.c_str(), SSL_FILETYPE_PEM) == 1;
    // The pass phrase is needed only while the key loads; the context outlives `files`.
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!keyLoaded) {
        log(Format(LoadProxyString(IDS_SSL_KEY_NOT_LOADED).c_str(), files.key.c_str()));
        log(LoadProxyString(IDS_SSL_CHECK_PASS_PHRASE));
        return nullptr;
    }
    if (!files.verifyLocations.empty() &&
        SSL_CTX_load_verify_locations(ctx, files.verifyLocations.c_str(), nullptr) != 1) {
        log(Format(LoadProxyString(IDS_SSL_VERIFY_LOCATIONS_NOT_LOADED).c_str(),
                   files.verifyLocations.c_str()));
        return nullptr;
    }
    // At most one intermediate certificate may stand between the peer's certificate and the
    // trusted one.
    SSL_CTX_set_verify_depth(ctx, 1);
    // A peer that closes without a close_notify ends its stream as a clean close does: the relay
    // passes the end on either way.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The socket's send queue retries a write from its own copy of the bytes, in pieces.
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    return context;
}

// Writes the PEM text through `write` into a new file beside `path`, then gives it the name `path`
// unless a file of that name exists by then. 0600: the key file is the secret.
bool WriteNewFile(const std::string& path, const std::function<bool(BIO*)>& write, std::string& error) {
    // In the same folder, since a hard link cannot cross file systems; mkstemp creates the file
    // readable by its owner only.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    BIO* bio = BIO_new_fd(fd, BIO_CLOSE);
    // The steps stop at the first failure, and the data reaches the disk before the file gets its
    // final name.
    bool written = bio && write(bio) && BIO_flush(bio) == 1 && fsync(fd) == 0;
    if (bio)
        BIO_free(bio);
    else
        close(fd);
    // Unlike a rename, link fails when the name is taken, so a file that appeared meanwhile
    // survives.
    bool placed = written && link(temporary.c_str(), path.c_str()) == 0;
    // The errno is link's, so it is quoted only when the writing itself succeeded.
    if (!placed) error = path + (written ? std::string(": ") + strerror(errno) : ": not written");
    // Removes just the temporary name; once linked, the content lives on under `path`.
    unlink(temporary.c_str());
    return placed;
}

std::string HostName() {
    char name[256] = {};
    // One byte is held back so that a truncated name still ends in a NUL.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    // A certificate's common name holds at most 64 characters.
    return std::string(name).substr(0, 64);
}

// The caller owns the result and frees it; null when a step failed.
X509* MakeCertificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    if (!certificate) return nullptr;
    BIGNUM* serial = BN_new();
    // A serial of 63 random bits fits in eight bytes with the sign bit clear. Version 2 means
    // X.509 v3, as the field counts from zero. The validity is 3650 * 24 * 3600 = 315360000
    // seconds from now.
    bool made = serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate)) &&
                X509_set_version(certificate, 2) == 1 &&
                X509_gmtime_adj(X509_getm_notBefore(certificate), 0) &&
                X509_gmtime_adj(X509_getm_notAfter(certificate), kCertificateDays * 24 * 3600) &&
                X509_set_pubkey(certificate, key) == 1;
    BN_free(serial);
    X509_NAME* name = X509_get_subject_name(certificate);
    std::string host = HostName();
    // Issuer and subject are the same name, which makes it self-signed. Signing comes last because
    // the signature covers all the other fields.
    made = made &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) == 1 &&
           X509_set_issuer_name(certificate, name) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
    if (made) return certificate;
    X509_free(certificate);
    return nullptr;
}

}  // namespace

SslFiles SslFiles::InFolder(const std::string& folder) {
    SslFiles files;
    files.certificate = folder + "/" + kCertificateName;
    files.key = folder + "/" + kKeyName;
    return files;
}

int CSslContext::PassPhraseCallback(char* buffer, int size, int writing, void* passPhrase) {
    // Load clears the pointer once the key is in, so a later call gets no phrase.
    if (!passPhrase) return 0;
    size_t length = strlen(static_cast<const char*>(passPhrase));
    // A phrase of eight characters needs a size of at least 9 and returns 8: the NUL is copied but
    // not counted.
    if (size < 0 || static_cast<size_t>(size) < length + 1) return 0;
    memcpy(buffer, passPhrase, length + 1);
    return static_cast<int>(length);
}

std::shared_ptr<SSL_CTX> CSslContext::For(const SslFiles& files, const Log& log) {
    if (OPENSSL_init_ssl(0, nullptr) != 1) {
        log(LoadProxyString(IDS_SSL_UNAVAILABLE));
        return nullptr;
    }
    // The line breaks keep neighbouring parts apart: "a" with "bc" would otherwise give the same
    // key as "ab" with "c".
    std::string key =
        files.certificate + '\n' + files.key + '\n' + files.verifyLocations + '\n' + files.passPhrase;
    // Stamped before loading: a file replaced while Load runs leaves an older stamp in the cache,
    // and the next call loads again.
    FileStamp certificate = FileStamp::Of(files.certificate), privateKey = FileStamp::Of(files.key),
              verify = FileStamp::Of(files.verifyLocations);
    // Held through Load as well, so threads that ask together wait for one load instead of each
    // doing their own.
    std::lock_guard lock(CacheLock());
    auto it = Cache().find(key);
    if (it != Cache().end() && it->second.certificate == certificate && it->second.key == privateKey &&
        it->second.verifyLocations == verify)
        return it->second.context;
    std::shared_ptr<SSL_CTX> context = Load(files, log);
    // What failed to load is tried again next time: the files may be mended meanwhile.
    if (!context) {
        if (it != Cache().end()) Cache().erase(it);
        // The library's error queue belongs to the thread; leftovers could be taken for the
        // failure of a later TLS call there.
        ERR_clear_error();
        return nullptr;
    }
    Cache()[key] = {context, certificate, privateKey, verify};
    return context;
}

bool CSslContext::MakeFilesIfMissing(const SslFiles& files, std::string& error) {
    static std::mutex making;
    std::lock_guard lock(making);
    error.clear();
    // Either file is enough to stop, and `error` stays empty: that is how a caller tells this from
    // a failure.
    if (FileStamp::Of(files.certificate).exists || FileStamp::Of(files.key).exists) return false;
    EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
    X509* certificate = key ? MakeCertificate(key) : nullptr;
    const std::string& pass = files.passPhrase;
    bool made =
        certificate &&
        WriteNewFile(
            files.key,
            [&](BIO* bio) {
                return PEM_write_bio_PrivateKey_traditional(
                           bio, key, EVP_des_ede3_cbc(),
                           reinterpret_cast<unsigned char*>(const_cast<char*>(pass.c_str())),
                           static_cast<int>(pass.size()), nullptr, nullptr) == 1;
            },
            error) &&
        WriteNewFile(
            files.certificate, [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; }, error);
    // WriteNewFile fills in its own error, so an empty one means that the key or certificate was
    // never made.
    if (!made && error.empty()) error = "the key or certificate could not be made";
    // The certificate holds its own reference to the public key, so both are released here; null
    // is accepted by both calls.
    X509_free(certificate);
    EVP_PKEY_free(key);
    ERR_clear_error();
    return made;
}
