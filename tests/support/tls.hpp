#pragma once
// A self-signed certificate for 127.0.0.1, made at run time (no key is ever committed), for https
// servers on loopback that the client under test is told to trust (`http::set_ca_file`).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tulvitv::testing {

struct TlsFiles {
  std::filesystem::path cert;  // also the trust file: the certificate is its own issuer
  std::filesystem::path key;
  bool ok = false;
};

inline TlsFiles make_self_signed(const std::filesystem::path& dir) {
  TlsFiles out{dir / "cert.pem", dir / "key.pem", false};
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) return out;
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  bool ok = X509_sign(x, key, EVP_sha256()) > 0;
  if (FILE* f = std::fopen(out.cert.c_str(), "wb")) {
    ok = PEM_write_X509(f, x) && ok;
    std::fclose(f);
  } else {
    ok = false;
  }
  if (FILE* f = std::fopen(out.key.c_str(), "wb")) {
    ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) && ok;
    std::fclose(f);
  } else {
    ok = false;
  }
  X509_free(x);
  EVP_PKEY_free(key);
  out.ok = ok;
  return out;
}

}  // namespace tulvitv::testing
