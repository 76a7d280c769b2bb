#pragma once
// Exit codes and command-line handling shared by every program (header only; the program links CLI11).
//
//   int main(int argc, char** argv) {
//       CLI::App app{"What it does", "lantern-tool"};
//       ... options ...
//       return common::RunCommandLine(app, argc, argv, [&] { ...; return common::kExitOk; });
//   }
//
// --help prints the usage on standard output and exits 0; a usage error (unknown option, missing or bad value)
// prints the error and the usage on standard error and exits 2; an exception escaping the body prints one line
// "<program>: <error text>" on standard error and exits 1.
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>

#include "common/Error.h"

namespace common {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Parses the command line into app. nullopt: go on; else the code to exit with (help or usage error printed).
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help() << std::flush;
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All) << std::flush;
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n' << std::flush;
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return kExitOk;
        std::cerr << app.get_name() << ": " << e.what() << "\n\n" << app.help() << std::flush;
        return kExitUsage;
    }
}

// One line "<program>: <message>" on standard error; returns kExitFailure.
inline int ReportFailure(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    std::fflush(stderr);
    return kExitFailure;
}

// Runs body; an exception escaping it is reported by ReportFailure.
template <class Body>
int RunProgram(const std::string& program, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return ReportFailure(program, ExceptionText(std::current_exception()));
    }
}

// ParseCommandLine, then RunProgram with the app's name.
template <class Body>
int RunCommandLine(CLI::App& app, int argc, const char* const* argv, Body&& body) {
    if (auto code = ParseCommandLine(app, argc, argv)) return *code;
    return RunProgram(app.get_name(), std::forward<Body>(body));
}

// A CLI11 check refusing an empty value (CLI11 takes "--opt=" as the value "").
inline const CLI::Validator& NonEmpty() {
    static const CLI::Validator check(
        [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); },
        "NONEMPTY");
    return check;
}

}  // namespace common
