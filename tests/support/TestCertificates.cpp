/*
 * Makes a test certificate authority and a server certificate it signed, inside the object's own
 * temporary folder, with a single shell line of openssl commands.
 */
#include "tests/support/TestCertificates.h"

#include <stdexcept>

namespace testsupport {

CTestCertificates::CTestCertificates(const std::string& serverNames) {
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The steps are joined by &&, so the first failure stops the rest: a self-signed CA allowed to
    // sign certificates, a P-256 server key and request, an extension file with the given names
    // and serverAuth, and then the signing.
    const std::string commands =
        "cd '" + m_folder.Path() + "' && " + "openssl req -x509 " + key +
        " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Velmor Test CA'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && " +
        "openssl req " + key + " -keyout server.key -out server.csr -subj '/CN=velmor test host' && " +
        "printf 'subjectAltName=" + serverNames + "\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n'" +
        " > server.ext && " + "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2" +
        " -extfile server.ext -out server.pem";
    CommandResult made = RunCommand(commands);
    if (made.status != 0) throw std::runtime_error("openssl failed: " + made.output);
}

}  // namespace testsupport
