#pragma once
// Certificates made at run time for TLS tests (nothing is committed): a test CA and server certificates for
// 127.0.0.1 and localhost, the valid one signed by that CA and faulty ones beside it. PEM files in a temp folder
// that lives as long as the object.
//
//   testsupport::TestCertificates certs;
//   server.SetTls(certs.Server(Cert::Valid).cert, certs.Server(Cert::Valid).key);
//   platform::http::SetCaBundle(certs.CaFile());
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

enum class Cert {
    Valid,          // signed by the test CA, for 127.0.0.1 and localhost, valid now
    UnknownIssuer,  // signed by another CA that no bundle holds
    OtherName,      // signed by the test CA, for other.example only
    Expired,        // signed by the test CA, ended yesterday
    SelfSigned,     // a leaf signed by its own key
};

struct CertFiles {
    std::string cert;  // the leaf alone
    std::string key;
};

class TestCertificates {
public:
    TestCertificates() {
        Key caKey = NewKey(), otherCaKey = NewKey();
        Certificate ca = Make(caKey.get(), "Lantern Test CA", nullptr, nullptr, true, nullptr, 0, kDay * 30, 1);
        Certificate otherCa =
            Make(otherCaKey.get(), "Lantern Other CA", nullptr, nullptr, true, nullptr, 0, kDay * 30, 2);
        caFile_ = dir_ / "ca.pem";
        WriteCert(caFile_, ca.get());
        const char* loopback = "IP:127.0.0.1,DNS:localhost";
        struct Spec {
            Cert kind;
            const char* name;
            X509* issuer;
            EVP_PKEY* issuerKey;
            const char* san;
            long from, to;
        } specs[] = {
            {Cert::Valid, "valid", ca.get(), caKey.get(), loopback, 0, kDay * 30},
            {Cert::UnknownIssuer, "unknown-issuer", otherCa.get(), otherCaKey.get(), loopback, 0, kDay * 30},
            {Cert::OtherName, "other-name", ca.get(), caKey.get(), "DNS:other.example", 0, kDay * 30},
            {Cert::Expired, "expired", ca.get(), caKey.get(), loopback, -2 * kDay, -kDay},
            {Cert::SelfSigned, "self-signed", nullptr, nullptr, loopback, 0, kDay * 30},
        };
        long serial = 10;
        for (const Spec& s : specs) {
            Key key = NewKey();
            Certificate leaf = Make(key.get(), s.san[0] == 'D' ? "other.example" : "127.0.0.1", s.issuer,
                                    s.issuerKey, false, s.san, s.from, s.to, ++serial);
            CertFiles files{dir_ / (std::string(s.name) + ".pem"), dir_ / (std::string(s.name) + ".key")};
            WriteCert(files.cert, leaf.get());
            WriteKey(files.key, key.get());
            servers_[s.kind] = files;
        }
    }

    // The test CA alone, for SetCaBundle.
    const std::string& CaFile() const { return caFile_; }
    const CertFiles& Server(Cert kind) const { return servers_.at(kind); }
    const TempDir& Dir() const { return dir_; }

private:
    static constexpr long kDay = 24 * 3600;
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

    [[noreturn]] static void Fail(const std::string& what) {
        char reason[256] = "no reason given";
        if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, reason, sizeof reason);
        throw std::runtime_error("TestCertificates: " + what + ": " + reason);
    }

    static Key NewKey() {
        Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        if (!key) Fail("cannot make a key");
        return key;
    }

    static void AddExtension(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext || X509_add_ext(cert, ext, -1) != 1) Fail(std::string("cannot add the extension ") + value);
        X509_EXTENSION_free(ext);
    }

    // A certificate for key, signed by issuerKey as issuer (both null: by itself), valid from..to seconds from now.
    static Certificate Make(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                            bool isCa, const char* san, long from, long to, long serial) {
        Certificate cert(X509_new(), X509_free);
        X509* x = cert.get();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
        X509_gmtime_adj(X509_getm_notBefore(x), from - 60);
        X509_gmtime_adj(X509_getm_notAfter(x), to);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        AddExtension(x, ctx, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
        AddExtension(x, ctx, NID_key_usage, isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
        AddExtension(x, ctx, NID_subject_key_identifier, "hash");
        if (!isCa) AddExtension(x, ctx, NID_ext_key_usage, "serverAuth");
        if (san) AddExtension(x, ctx, NID_subject_alt_name, san);
        if (X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("cannot sign " + commonName);
        return cert;
    }

    static void WriteCert(const std::string& path, X509* cert) {
        BIO* out = BIO_new_file(path.c_str(), "w");
        bool ok = out && PEM_write_bio_X509(out, cert) == 1;
        BIO_free(out);
        if (!ok) Fail("cannot write " + path);
    }

    static void WriteKey(const std::string& path, EVP_PKEY* key) {
        BIO* out = BIO_new_file(path.c_str(), "w");
        bool ok = out && PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        BIO_free(out);
        if (!ok) Fail("cannot write " + path);
    }

    TempDir dir_{"lantern-certs"};
    std::string caFile_;
    std::map<Cert, CertFiles> servers_;
};

}  // namespace testsupport
