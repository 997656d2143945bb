/*
 * Compares each argument with a small word table and answers the first match, taking the exit
 * status from flushing standard output after the text is printed. With no match it returns the
 * default result.
 */
#include "help_and_version.h"

#include <cstdio>
#include <cstring>

#include "toolkit_version.h"

namespace {

enum class Request { none, help, version };

struct RequestWord {
    const char* word;
    Request request;
};
// The whole word must match, case included, so "-H" or "--help=all" is no request.
constexpr RequestWord REQUEST_WORDS[] = {
    {"--help", Request::help},
    {"-h", Request::help},
    {"/?", Request::help},
    {"--version", Request::version},
};

Request request_of(const char* argument) {
    for (const RequestWord& entry : REQUEST_WORDS)
        if (std::strcmp(argument, entry.word) == 0) return entry.request;
    return Request::none;
}

// A full disk or a closed pipe must not pass for a printed answer.
int status_of_output() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

}  // namespace

HelpOrVersion handles_help_or_version(int argc, char** argv, const char* program_name, void (*show_usage)()) {
    for (int i = 1; i < argc; ++i) {
        // Tested before the table lookup, so in "-- --help" the second word is not answered.
        if (std::strcmp(argv[i], "--") == 0) break;
        switch (request_of(argv[i])) {
            case Request::none:
                // Resumes the for loop, so a request after other arguments is still found.
                continue;
            case Request::help:
                show_usage();
                std::printf("\n");
                std::printf("--help, -h, /?  - show this text\n");
                std::printf("--version       - show the program's name, version and release date\n");
                return {true, status_of_output()};
            case Request::version:
                std::printf("%s %s %s\n", program_name, TOOLKIT_VERSION, TOOLKIT_RELEASE_DATE);
                return {true, status_of_output()};
        }
    }
    return {};
}
