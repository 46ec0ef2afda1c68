// One database's description, read for a tunnel to it. The input is the identifier asked for
// and the tool's answer, split at the first NUL.
#include "FuzzCheck.h"
#include "services/DatabaseEndpoint.h"
#include "services/TunnelCandidates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString identifier =
        split < 0 ? QStringLiteral("orders-db") : QString::fromUtf8(input.first(split));
    const QByteArray answer = split < 0 ? input : input.sliced(split + 1);
    DatabaseEndpoint endpoint;
    try {
        endpoint =
            DatabaseEndpoint::from(JSON::decode<DatabaseEndpoint::Answer>(answer), identifier);
    } catch (const Error&) {
        return 0; // not an answer, or a database without an address or network: said in words
    }
    // What reaches the tunnel's command line and filter is whole and well formed.
    FUZZ_CHECK(endpoint.identifier == identifier, endpoint.identifier);
    FUZZ_CHECK(!endpoint.address.isEmpty(), endpoint.identifier);
    FUZZ_CHECK(endpoint.port > 0 && endpoint.port <= 65535, QString::number(endpoint.port));
    FUZZ_CHECK(TunnelCandidates::isVpcId(endpoint.vpcId), endpoint.vpcId);
    return 0;
}
