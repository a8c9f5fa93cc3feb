/*
 * Builds the process's test certificates with OpenSSL. Each Make call generates a P-256 key, fills
 * an X.509 certificate with a validity window counted in days from now, a common name and
 * extensions that depend on whether it is an authority, then signs it with the issuer's key or its
 * own. Make also keeps the PEM text beside the owned key and certificate, which the Certificate
 * destructor frees. Get builds the set once, and the authority is made before the certificates it
 * signs.
 */
#include "support/TestCertificates.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace qzutest {
namespace {

constexpr long kDay = 24 * 60 * 60;

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// The context names both issuer and subject, because the "hash" and "keyid" values are derived
// from their keys.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext && X509_add_ext(cert, ext, -1) == 1, "extension");
    X509_EXTENSION_free(ext);
}

// A fresh P-256 key and a certificate for `name`, valid from `fromDays` to `toDays` (relative to
// now), signed by `issuer` (itself when null).
void Make(Certificate& out, const char* name, bool authority, const Certificate* issuer,
          long fromDays, long toDays, long serial) {
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    Check(out.key && out.cert, "allocation");
    X509* cert = out.cert;
    // Version numbers count from zero, so 2 marks an X.509 v3 certificate, the version that
    // carries extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Offsets are in seconds, e.g. fromDays -1 and toDays 30 give a window from yesterday to
    // thirty days ahead, and -30 to -1 gives one that ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert), toDays * kDay);
    X509_set_pubkey(cert, out.key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // With no issuer the certificate names itself as issuer and is signed with its own key below,
    // i.e. self-signed.
    X509* issuerCert = issuer ? issuer->cert : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, issuerCert, NID_subject_alt_name, (std::string("DNS:") + name).c_str());
    }
    if (issuer)
        AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid");
    Check(X509_sign(cert, issuer ? issuer->key : out.key, EVP_sha256()) > 0, "signature");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
    char* data = nullptr;
    // The memory BIO's text has no terminating NUL, so the returned length bounds the copy.
    long size = BIO_get_mem_data(bio.get(), &data);
    out.pem.assign(data, static_cast<size_t>(size));
}

} // namespace

Certificate::~Certificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
}

TestCertificates::TestCertificates() {
    // Serials 1 to 4 keep the four certificates distinct; the authority comes first because server
    // and expired are signed with its key.
    Make(authority, "Qelvari Test Authority", true, nullptr, -1, 30, 1);
    Make(server, kVendorHost, false, &authority, -1, 30, 2);
    Make(selfSigned, kVendorHost, false, nullptr, -1, 30, 3);
    Make(expired, kVendorHost, false, &authority, -30, -1, 4);
}

const TestCertificates& TestCertificates::Get() {
    // A function-local static is built on first call, once per process, with initialisation safe
    // across threads.
    static const TestCertificates certificates;
    return certificates;
}

} // namespace qzutest
