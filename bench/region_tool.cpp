// The tool the all-regions benchmark runs: a native stand-in for aws whose every run takes the
// same time, so the load's wall time can be set against what its run limit allows. A shell
// script would add a varying cost of its own to each run. Reads $REGION_TOOL_DIR/delay (whole
// milliseconds, none when absent) and appends one line per run to $REGION_TOOL_DIR/runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

constexpr int regionCount = 17;
constexpr int instancesPerRegion = 40;

std::string regions() {
    std::string out = R"({"Regions":[)";
    for (int i = 1; i <= regionCount; ++i) {
        if (i > 1)
            out += ',';
        out += R"({"RegionName":"xx-region-)" + std::to_string(i) +
               R"(","OptInStatus":"opt-in-not-required"})";
    }
    return out + "]}";
}

// Forty instances, one in three running.
std::string instances() {
    std::string out = R"({"Reservations":[{"Instances":[)";
    for (int i = 0; i < instancesPerRegion; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"InstanceId":"i-)" + std::to_string(100000 + i) +
               R"(","InstanceType":"t3.micro","State":{"Name":")" +
               (i % 3 == 0 ? "running" : "stopped") + R"("},"Tags":[{"Key":"Name","Value":"node-)" +
               std::to_string(i) + R"("}]})";
    }
    return out + "]}]}";
}

std::string answer(std::string_view service, std::string_view command) {
    if (service == "sts")
        return R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";
    if (service == "ec2" && command == "describe-regions")
        return regions();
    if (service == "ec2")
        return instances();
    if (service == "rds")
        return R"({"DBInstances":[]})";
    if (service == "ecs")
        return R"({"clusterArns":[]})";
    if (service == "elbv2")
        return R"({"LoadBalancers":[]})";
    if (service == "lambda")
        return R"({"Functions":[]})";
    if (service == "s3api")
        return R"({"Buckets":[]})";
    return R"({"ResultsByTime":[]})";
}

} // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("REGION_TOOL_DIR");
    if (dir == nullptr || argc < 3)
        return 2;
    const std::string folder = dir;
    if (FILE* delay = std::fopen((folder + "/delay").c_str(), "r")) {
        int milliseconds = 0;
        if (std::fscanf(delay, "%d", &milliseconds) == 1 && milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        std::fclose(delay);
    }
    const int log =
        ::open((folder + "/runs").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (log >= 0) {
        const std::string line = std::string(argv[1]) + ' ' + argv[2] + '\n';
        [[maybe_unused]] const auto written = ::write(log, line.data(), line.size());
        ::close(log);
    }
    std::fputs(answer(argv[1], argv[2]).c_str(), stdout);
    return 0;
}
