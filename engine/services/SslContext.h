// The engine's TLS context: its certificate and pass-phrase protected private key, shared by every
// socket that speaks TLS (as server towards LAN clients and as client towards servers). Made on the
// first use and made again when either file changes, so replaced files count from the next
// connection on. Also makes the two files when neither exists yet.
#pragma once

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <string>

struct SslFiles {
    static constexpr const char* kCertificateName = "Brackenfold.crt";
    static constexpr const char* kKeyName = "Brackenfold.key";
    static constexpr const char* kPassPhrase = "lanterns";

    // The engine's files in its host folder.
    static SslFiles InFolder(const std::string& folder);

    std::string certificate;      // PEM; empty: none is loaded
    std::string key;              // PEM, encrypted with the pass phrase; empty: none is loaded
    std::string verifyLocations;  // PEM of trusted certificates; empty: none
    std::string passPhrase = kPassPhrase;
};

class CSslContext {
  public:
    using Log = std::function<void(const std::string& text)>;

    // The context for the files; null when the library does not start or a file does not load,
    // each cause given to `log` as the text to log. Any thread.
    static std::shared_ptr<SSL_CTX> For(const SslFiles& files, const Log& log);

    // Makes a self-signed certificate for the host name and its key (RSA 2048, SHA-256) when
    // neither file exists; an existing file is never replaced. True when it made them; `error`
    // says why not when making failed.
    static bool MakeFilesIfMissing(const SslFiles& files, std::string& error);

    // Hands the pass phrase to the library: 0 when it does not fit with its NUL.
    static int PassPhraseCallback(char* buffer, int size, int writing, void* passPhrase);
};
