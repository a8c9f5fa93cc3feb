#pragma once
// Certificates for the local HTTPS servers, made at run time: an authority the test machines
// trust, a server certificate it signs for the vendor server's name, and bad ones.
#include <string>

struct x509_st;
struct evp_pkey_st;

namespace qzutest {

/// The vendor server's host name, as the program's built-in address names it.
inline constexpr const char* kVendorHost = "www.qelvari.example";

/// A key with its certificate (owned), and the certificate as PEM text.
class Certificate {
  public:
    Certificate() = default;
    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    evp_pkey_st* key = nullptr;
    x509_st* cert = nullptr;
    std::string pem;
};

struct TestCertificates {
    Certificate authority;  ///< the authority test machines trust
    Certificate server;     ///< for kVendorHost, signed by the authority
    Certificate selfSigned; ///< for kVendorHost, signed by itself
    Certificate expired;    ///< for kVendorHost, signed by the authority, expired yesterday

    /// The set of this process, made on first use.
    static const TestCertificates& Get();

  private:
    TestCertificates();
};

} // namespace qzutest
