// The two listings a database tunnel's instances come from: Session Manager's managed
// instances and the network's running ones. The input is both answers, split at the first NUL.
#include "FuzzCheck.h"
#include "services/TunnelCandidates.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray first = split < 0 ? input : input.first(split);
    const QByteArray second = split < 0 ? input : input.sliced(split + 1);
    TunnelCandidates::ManagedInstances managed;
    EC2Provider::Response inVpc;
    try {
        managed = JSON::decode<TunnelCandidates::ManagedInstances>(first);
        inVpc = JSON::decode<EC2Provider::Response>(second);
    } catch (const std::exception&) {
        return 0; // the tool's answer was not one: the lookup fails with the decoder's words
    }
    const QList<TunnelCandidate> found = TunnelCandidates::candidates(managed, inVpc);
    for (const TunnelCandidate& candidate : found) {
        // Only what both listings name, and never a nameless line.
        FUZZ_CHECK(std::ranges::any_of(managed.instanceInformationList,
                                       [&](const auto& information) {
                                           return information.instanceId == candidate.instanceId;
                                       }),
                   candidate.instanceId);
        FUZZ_CHECK(!candidate.name.isEmpty() || candidate.instanceId.isEmpty(),
                   candidate.instanceId);
    }
    return 0;
}
