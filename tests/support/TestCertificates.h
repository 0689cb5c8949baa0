#pragma once
// A certificate authority of a test's own and a server certificate it signed,
// made with the openssl program: what an https patch host needs, and what a
// launcher is told to trust with VELMOR_CA_FILE.
#include <string>

#include "tests/support/TempFolder.h"

namespace testsupport {

class CTestCertificates {
public:
    // `serverNames`: the subjectAltName of the server certificate ("DNS:localhost").
    // Throws when openssl fails.
    explicit CTestCertificates(const std::string& serverNames = "DNS:localhost");

    // The CA's own certificate (PEM): the store that makes the server trusted.
    std::string CaFile() const { return m_folder / "ca.pem"; }
    // The server's certificate and secret key (PEM), as nginx takes them.
    std::string CertificateFile() const { return m_folder / "server.pem"; }
    std::string KeyFile() const { return m_folder / "server.key"; }

private:
    CTempFolder m_folder;
};

}  // namespace testsupport
