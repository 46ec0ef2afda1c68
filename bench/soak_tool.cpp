// The tool the soak runs 100,000 times: a native stand-in for aws that answers the two calls the
// soak makes, so a run costs one spawn rather than a shell and its helpers. "s3api list-buckets"
// takes 40 ms, long enough to be cancelled mid-run.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const bool slow = argc > 2 && std::string_view(argv[1]) == "s3api" &&
                      std::string_view(argv[2]) == "list-buckets";
    if (slow) {
        std::this_thread::sleep_for(40ms);
        std::fputs(
            R"({"Buckets":[{"Name":"my-bucket","CreationDate":"2023-04-05T10:11:12+00:00"}]})"
            "\n",
            stdout);
    } else {
        std::fputs(R"({"UserId":"AIDASAMPLEUSERID","Account":"123456789012",)"
                   R"("Arn":"arn:aws:iam::123456789012:user/DevAdmin"})"
                   "\n",
                   stdout);
    }
    return 0;
}
